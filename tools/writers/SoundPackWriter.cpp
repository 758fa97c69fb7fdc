/*
 * Lays out a sound pack: header fields, filler, bank lists, then the node table. All offsets are
 * worked out from the recipe before the first byte is written, so the size helpers must agree with
 * what SoundPackFile writes. Stored offsets count from the table base, not from the file start.
 */
#include "tools/writers/SoundPackWriter.h"

#include "tools/writers/ByteWriter.h"

namespace vorlane::tools {
namespace {

constexpr std::uint32_t kFiller = 0xA5A5A5A5;
// Must equal the bytes FixedName and one U32 write for a bank, or the stored node table offset
// misses the table.
constexpr std::size_t kBankEntrySize = 76;

struct FieldPositions {
    std::size_t tableBase;
    std::size_t nodeTable;
};

FieldPositions FieldsOf(std::uint32_t format) {
    if (format == kPackFormatShort) {
        return {52, 88};
    }
    return {56, 100};
}

// The table base: after the header fields, with a few filler bytes between.
std::size_t TableBaseOf(const SoundPackRecipe& pack) {
    // The offset and count at nodeTable take 8 bytes, which leaves 4 of filler: the base is 100
    // for the short format, otherwise 112.
    return FieldsOf(pack.format).nodeTable + 12;
}

std::size_t BankListsSize(const SoundPackRecipe& pack) {
    std::size_t size = 0;
    for (const auto& node : pack.nodes) {
        size += node.listOf ? 0 : node.banks.size() * kBankEntrySize;
    }
    return size;
}

// Requires a position at or past the current size, since the unsigned subtraction would wrap. A
// rest under 4 bytes is filled with zeros.
void FillTo(ByteWriter& out, std::size_t position) {
    while (out.Size() + 4 <= position) {
        out.U32(kFiller);
    }
    out.Zeros(position - out.Size());
}

} // namespace

std::size_t SoundPackNodeTableOffset(const SoundPackRecipe& pack) {
    return TableBaseOf(pack) + BankListsSize(pack);
}

std::vector<std::byte> SoundPackFile(const SoundPackRecipe& pack) {
    const auto fields = FieldsOf(pack.format);
    const auto tableBase = TableBaseOf(pack);
    const auto nodeTable = BankListsSize(pack); // relative to the table base

    ByteWriter out;
    out.U32(pack.format);
    FillTo(out, fields.tableBase);
    out.I32(static_cast<std::int32_t>(tableBase)).U32(kFiller);
    FillTo(out, fields.nodeTable);
    out.I32(static_cast<std::int32_t>(nodeTable));
    out.I32(pack.nodeCount.value_or(static_cast<std::int32_t>(pack.nodes.size())));
    FillTo(out, tableBase);

    std::vector<std::size_t> listOffsets;
    for (const auto& node : pack.nodes) {
        if (node.listOf) {
            // Only nodes already passed have an offset here, so at() throws if listOf names this
            // node or a later one.
            listOffsets.push_back(listOffsets.at(*node.listOf));
            continue;
        }
        listOffsets.push_back(out.Size() - tableBase);
        for (const auto& bank : node.banks) {
            out.FixedName(bank).U32(kFiller);
        }
    }
    for (std::size_t i = 0; i < pack.nodes.size(); ++i) {
        const auto& node = pack.nodes[i];
        const auto& list = node.listOf ? pack.nodes[*node.listOf].banks : node.banks;
        out.FixedName(node.name).I32(static_cast<std::int32_t>(listOffsets[i]));
        out.I32(node.bankCount.value_or(static_cast<std::int32_t>(list.size())));
    }
    return out.Take();
}

} // namespace vorlane::tools
