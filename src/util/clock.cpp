#include "util/clock.hpp"

namespace kestrix::util {

std::tm local_time(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

}  // namespace kestrix::util
