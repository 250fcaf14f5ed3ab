#pragma once
// cssfilter preview: one HTML page that shows every record of a sheet twice, as a browser
// renders the sheet's own declarations and as the host renders the record's fields, with
// what did not reach the record under each.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/explain.h"
#include "common/bytes.h"

namespace cssfilter::reader {
struct SheetDefinitions;
}

namespace cssfilter::cli {

// A declaration as the sheet wrote it (8-bit text), for the browser's pane.
struct WrittenDeclaration {
    std::string property;
    std::string value;
};

// What the host shows of one record, worked out from its fields and items alone.
struct HostPane {
    uint16_t styleKind = 0;
    uint32_t elementKind = 0;   // 0 without an element-kind item
    uint16_t listType = 0;      // 0 when the record has none
    std::string targetStyle;    // CSS declarations (UTF-8) for the element in the style
    std::set<std::string> held;  // CSS properties whose value the record holds and the pane shows
    std::vector<std::string> badges;  // what the host keeps that a pane does not show (breaks, floats, ...)
    std::set<std::string> badged;     // CSS properties the record holds that only the badges show
};

HostPane hostPaneOf(ByteView record);

struct PreviewLoss {
    size_t offset = 0;
    std::string kind;      // ExplainLoss::kind
    std::string property;  // the property lost, "" for a loss that is not a declaration's
    std::string message;   // 8-bit, after "dropped: "
    size_t card = static_cast<size_t>(-1);  // the first card that shows it, if any
};

struct PreviewCard {
    std::string name;   // 8-bit, as the selector was written
    uint32_t record = 0;  // 1-based position in the StyleList
    const ExplainSelector* selector = nullptr;
    std::vector<const ExplainRule*> rules;  // every rule that names it, in order
    std::vector<WrittenDeclaration> written;
    std::vector<std::string> reached;  // properties explain says reached the record, in order
    std::vector<size_t> losses;        // indices into PreviewModel::losses
    HostPane host;
};

struct PreviewModel {
    std::string file;  // as lines name it
    const Explanation* explanation = nullptr;
    std::vector<PreviewCard> cards;
    std::vector<PreviewLoss> losses;
    size_t declarations = 0;         // of the whole sheet
    size_t reachingDeclarations = 0;  // those of which at least one property reached a record
};

// The declarations the browser's pane applies for the style `selector`: those of `rules`, every
// rule naming it in document order, merged, with their var() substituted by the import's own
// resolver for that style (`definitions`, the sheet's; null for a sheet without var() or rem).
// A declaration whose var() fails is left out, as the import leaves it out.
std::vector<WrittenDeclaration> browserDeclarations(const std::vector<const ExplainRule*>& rules,
                                                    std::string_view selector, reader::SheetDefinitions* definitions);

// `records` are the StyleList's records of the same import, in order. With `only` not empty,
// cards are made for those style names alone.
PreviewModel buildPreview(const Explanation& explanation, const std::vector<ByteView>& records, const std::string& file,
                          const std::vector<std::string>& only);

struct PreviewOptions {
    std::string sampleText;  // UTF-8; empty for the built-in samples
};

// The page, handed to `sink` piece by piece in order.
using PageSink = std::function<void(std::string_view)>;
void writePreviewPage(const PreviewModel& model, const PreviewOptions& options, const PageSink& sink);
std::string renderPreviewPage(const PreviewModel& model, const PreviewOptions& options);

}  // namespace cssfilter::cli
