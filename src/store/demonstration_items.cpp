/*
 * Builds a numbered demonstration item's text and recognises such a text by its leading marker.
 */
#include "store/demonstration_items.h"

namespace store {

std::string demonstrationItemText(int number)
{
    return std::string(kDemonstrationItemMarker) + " № " + std::to_string(number) +
           ". Тексты вопросов поставляются с лицензионной копией опросника.";
}

bool isDemonstrationItem(std::string_view text)
{
    // substr stops at the text's end, so a text shorter than the marker compares unequal instead
    // of throwing.
    return text.substr(0, kDemonstrationItemMarker.size()) == kDemonstrationItemMarker;
}

}  // namespace store
