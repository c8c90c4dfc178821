#pragma once
// Putting a heart-rate strap's stored beats onto the records that lack a heart
// rate (pool swims: the watch records none under water).

#include "fit/activity.hpp"

namespace kestrix::fit {

// Each record without a heart rate gets the rounded mean of the beats timed
// after the record before it and up to its own time (the first record: the
// second up to its time). Records with a heart rate, and records without a
// beat in their span, stay as they are. Time linear in records plus beats
// (beats are sorted first when the file gave them out of order).
void merge_heart_rates(Activity& activity);

}  // namespace kestrix::fit
