/*
 * Makes readable names out of type keys: type_key_of takes the key from a summary, words_of_key
 * shapes it, and the two table builders store the result under the key. A key met twice yields the
 * same name both times, so which entry stays makes no difference.
 */
#include "csv/type_name_fallback.hpp"

#include <algorithm>

#include "csv/csv_record.hpp"
#include "csv/title_case.hpp"

namespace kestrix::csv {

namespace {

// Gives null when a level is missing or of another kind, so such a summary adds no entry. The
// pointer refers into summary and must not outlive it.
const std::string* type_key_of(const Json& summary, const char* member) {
    if (!summary.is_object()) return nullptr;
    const auto type = summary.find(member);
    if (type == summary.end() || !type->is_object()) return nullptr;
    const auto key = type->find("typeKey");
    if (key == type->end() || !key->is_string()) return nullptr;
    return &key->get_ref<const std::string&>();
}

}  // namespace

std::string words_of_key(std::string_view key) {
    std::string words(key);
    std::replace(words.begin(), words.end(), '_', ' ');
    return title_case(words);
}

Properties fallback_activity_type_names(const std::vector<const Json*>& summaries) {
    Properties names;
    for (const auto& [id, key] : PARENT_TYPE_ID)
        names.emplace("activity_type_" + std::string(key), words_of_key(key));
    for (const Json* summary : summaries) {
        if (const std::string* key = type_key_of(*summary, "activityType")) {
            names.emplace("activity_type_" + *key, words_of_key(*key));
        }
    }
    return names;
}

// Event keys go in bare, without the prefix that the activity table uses.
Properties fallback_event_type_names(const std::vector<const Json*>& summaries) {
    Properties names;
    for (const Json* summary : summaries) {
        if (const std::string* key = type_key_of(*summary, "eventType"))
            names.emplace(*key, words_of_key(*key));
    }
    return names;
}

}  // namespace kestrix::csv
