/*
 * Keeps spin values within their bounds and finds check-list items by caption.
 */
#include "forms/controls.h"

#include "common/text_lists.h"

#include <algorithm>

namespace drumlo::forms {

void SpinField::setValue(std::int64_t v) {
    // Clamping the 64-bit argument happens before narrowing, so 5000000000 with max 100 stores
    // 100.
    value = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, minValue, maxValue));
}

int CheckList::indexOf(std::string_view text) const {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (sameText(items[i].caption, text)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace drumlo::forms
