#pragma once
// The import's working state for one call, beside the channel its records go through.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "channel/channels.h"
#include "css/model/stylesheet_model.h"
#include "hostformat/style_records.h"

namespace cssfilter::importing {

class ImportObserver;  // optional reporting for tools; the exports never set one

struct ImportState {
    ImportState(CssImporter& importer, ImportObserver* reporter) : channel(importer), observer(reporter) {}

    CssImporter& channel;
    ImportObserver* observer;

    // Current selector text (a view of the sheet's own), its UTF-16 form with the NUL, and
    // that form's size in bytes.
    std::string_view selectorText;
    std::u16string selectorTextW;
    uint16_t nameSize = 0;
    bool nameWidened = false;  // every unit of the name is its byte's value
    std::string nameBytes;  // the text NUL-terminated for the system's conversion
    WideString wideName;  // the conversion's buffer, reused from name to name
    // Where the current text is among the sheet's names, when the caller knows it; kNoName
    // has mapStyle look it up.
    size_t namePlace = Stylesheet::kNoName;

    // The merged values of the open record's name, and every declaration of the rules
    // naming it, in document order.
    MergedView merged;
    std::vector<const Declaration*> declarations;
    bool tablePart = false;
};

}  // namespace cssfilter::importing
