/*
 * Parses a plug-in's binary property list into keyed properties, renders the known ones as label
 * and value lines for the info command, and picks out the x64 entry-point name for loading.
 * ParsePropertyList reads a little-endian header: a 16-bit word, a 32-bit version and a count. It
 * then reads that many properties, each a vendor, key, id, length and data, and throws
 * runtime_error on a truncated list, an impossible count or trailing bytes. DescribePropertyList
 * hands each key to its formatter; a formatter that throws becomes a "(malformed, N bytes)" line
 * for that property alone, so the other properties are still listed. Reader is the bounds-checked
 * cursor shared by the parser and Uint32At.
 */
#include "tools/vexo-host/PropertyList.h"

#include <array>
#include <stdexcept>

namespace vexo::hosttool {
namespace {

// Keys DescribePropertyList gives a label of its own; any other key is listed with only its byte
// count.
constexpr FourCC kKind = MakeFourCC("kind");
constexpr FourCC kName = MakeFourCC("name");
constexpr FourCC kCategory = MakeFourCC("catg");
constexpr FourCC kInterfaceVersion = MakeFourCC("vers");
constexpr FourCC kEntryX64 = MakeFourCC("8664");
constexpr FourCC kEntryX86 = MakeFourCC("wx86");
constexpr FourCC kImageModes = MakeFourCC("mode");
constexpr FourCC kTerminology = MakeFourCC("hstm");
constexpr FourCC kEnableExpression = MakeFourCC("enbl");
constexpr FourCC kMaximumSize = MakeFourCC("ms32");
constexpr FourCC kFilterLayers = MakeFourCC("flly");
constexpr FourCC kFilterCases = MakeFourCC("fici");
constexpr FourCC kFilterModule = MakeFourCC("8BFM");

// Image-mode flags, two bytes each read from the most significant bit down.
constexpr std::array<const char*, 10> kModeNames = {
    "bitmap", "grayscale", "indexed colour", "RGB",     "CMYK",
    "HSL",    "HSB",       "multichannel",   "duotone", "Lab"};

// Indexed by a filter case's place in the filter-case property, whose records are four bytes each.
constexpr std::array<const char*, 7> kFilterCaseNames = {"flat image without selection",
                                                         "flat image with selection",
                                                         "floating selection",
                                                         "editable transparency without selection",
                                                         "editable transparency with selection",
                                                         "protected transparency without selection",
                                                         "protected transparency with selection"};

// The optional behaviours of a filter case, from the first flag byte's lowest bit.
constexpr std::array<const char*, 4> kFilterCaseFlagNames = {
    "source not copied to destination", "works with blank data", "filters layer mask",
    "writes outside selection"};

// A cursor over a span that reads little-endian integers and byte runs; each read calls Need
// first, so a short buffer throws runtime_error instead of reading past the end.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t Left() const { return bytes_.size() - at_; }
    uint32_t Uint32() {
        Need(4);
        const uint32_t value = static_cast<uint32_t>(bytes_[at_]) |
                               static_cast<uint32_t>(bytes_[at_ + 1]) << 8 |
                               static_cast<uint32_t>(bytes_[at_ + 2]) << 16 |
                               static_cast<uint32_t>(bytes_[at_ + 3]) << 24;
        at_ += 4;
        return value;
    }
    uint16_t Uint16() {
        Need(2);
        // Low byte first, as in Uint32.
        const auto value = static_cast<uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return value;
    }
    std::vector<uint8_t> Bytes(size_t count) {
        Need(count);
        std::vector<uint8_t> out(bytes_.begin() + static_cast<ptrdiff_t>(at_),
                                 bytes_.begin() + static_cast<ptrdiff_t>(at_ + count));
        at_ += count;
        return out;
    }

private:
    void Need(size_t count) const {
        if (Left() < count) {
            throw std::runtime_error("the property list ends in the middle of a property");
        }
    }
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// A length-prefixed string whose first byte is its length: {3,'a','b','c'} gives "abc", while
// {5,'a'} is too short and gives "(malformed string)" rather than throwing.
std::string CountedString(const std::vector<uint8_t>& data) {
    if (data.empty() || data[0] + size_t{1} > data.size()) {
        return "(malformed string)";
    }
    return std::string(data.begin() + 1, data.begin() + 1 + data[0]);
}

// Stops at the first zero byte or at the data's end, so a missing terminator still yields the
// text.
std::string CString(const std::vector<uint8_t>& data, size_t from = 0) {
    std::string text;
    for (size_t i = from; i < data.size() && data[i] != 0; ++i) {
        text.push_back(static_cast<char>(data[i]));
    }
    return text;
}

// Throws before subspan for an offset past the end; an offset equal to the size gives an empty
// span, whose read throws in Need.
uint32_t Uint32At(const std::vector<uint8_t>& data, size_t offset) {
    if (offset > data.size()) {
        throw std::runtime_error("a property is shorter than its fields");
    }
    Reader reader(std::span<const uint8_t>(data).subspan(offset));
    return reader.Uint32();
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : separator) + part;
    }
    return joined;
}

std::string Kind(const std::vector<uint8_t>& data) {
    const FourCC kind = Uint32At(data, 0);
    return FourCCText(kind) + (kind == kFilterModule ? " (filter)" : "");
}

std::string InterfaceVersion(const std::vector<uint8_t>& data) {
    const uint32_t version = Uint32At(data, 0);
    // High 16 bits before the dot, low 16 after: 0x00010002 gives "1.2".
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

std::string ImageModes(const std::vector<uint8_t>& data) {
    if (data.size() < 2) {
        return "(malformed)";
    }
    // Big-endian, unlike Reader: bytes 0x30,0x00 give flags 0x3000, which sets bits 2 and 3
    // counted from 0x8000 and so gives "indexed colour, RGB".
    const unsigned flags = static_cast<unsigned>(data[0] << 8 | data[1]);
    std::vector<std::string> modes;
    for (size_t bit = 0; bit < kModeNames.size(); ++bit) {
        if (flags & (0x8000u >> bit)) {
            modes.emplace_back(kModeNames[bit]);
        }
    }
    return modes.empty() ? "none" : Join(modes, ", ");
}

std::string Terminology(const std::vector<uint8_t>& data) {
    if (data.size() < 14) {
        return "(malformed)";
    }
    // The resource is read low byte first from bytes 12 and 13, class and event from 4 and 8, and
    // the scope as a zero-ended string from 14; bytes 0 to 3 are not read.
    const auto resource = static_cast<uint16_t>(data[12] | data[13] << 8);
    return "class " + FourCCText(Uint32At(data, 4)) + ", event " + FourCCText(Uint32At(data, 8)) +
           ", terminology resource " + std::to_string(resource) + ", scope " + CString(data, 14);
}

std::string MaximumSize(const std::vector<uint8_t>& data) {
    // Stored vertical first but shown width by height.
    const uint32_t vertical = Uint32At(data, 0);
    const uint32_t horizontal = Uint32At(data, 4);
    return std::to_string(horizontal) + " x " + std::to_string(vertical) + " pixels";
}

std::string FilterLayers(const std::vector<uint8_t>& data) {
    // Only the first byte's top bit counts; empty data reads as not supported.
    return !data.empty() && (data[0] & 0x80) ? "supported" : "not supported";
}

std::string DataHandling(uint8_t handling) {
    static constexpr std::array<const char*, 12> kNames = {
        "cannot filter", "straight data", "black matte",    "gray matte",
        "white matte",   "defringe",      "black zap",      "gray zap",
        "white zap",     "(9)",           "background zap", "foreground zap"};
    // Values past the table show as a number in parentheses: 12 gives "(12)".
    return handling < kNames.size() ? kNames[handling] : "(" + std::to_string(handling) + ")";
}

// Up to seven four-byte records in the names' order: input handling, output handling, option flags
// read from the lowest bit, and a fourth byte left unread. A record cut short ends the listing
// quietly.
void DescribeFilterCases(const std::vector<uint8_t>& data,
                         std::vector<std::pair<std::string, std::string>>& lines) {
    // A heading with an empty value, which the info command prints with no padding.
    lines.emplace_back("Filter cases", "");
    for (size_t filterCase = 0; filterCase < kFilterCaseNames.size(); ++filterCase) {
        const size_t at = filterCase * 4;
        if (at + 4 > data.size()) {
            break;
        }
        std::vector<std::string> flags;
        for (size_t bit = 0; bit < kFilterCaseFlagNames.size(); ++bit) {
            if (data[at + 2] & (1u << bit)) {
                flags.emplace_back(kFilterCaseFlagNames[bit]);
            }
        }
        // The two-space indent puts these labels in the info command's indented column, aligned
        // among themselves.
        lines.emplace_back(std::string("  ") + kFilterCaseNames[filterCase],
                           "input " + DataHandling(data[at]) + ", output " +
                               DataHandling(data[at + 1]) + ", " +
                               (flags.empty() ? "no options" : Join(flags, ", ")));
    }
}

}  // namespace

std::string FourCCText(FourCC code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>(code >> shift & 0xFF);
        // Bytes outside printable ASCII become '?': 0x41420043 shows "AB?C".
        text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return text;
}

// Linear search; when a key repeats, the first property with it wins.
const Property* PropertyList::Find(FourCC key) const {
    for (const Property& property : properties) {
        if (property.key == key) {
            return &property;
        }
    }
    return nullptr;
}

PropertyList ParsePropertyList(std::span<const uint8_t> bytes) {
    Reader reader(bytes);
    PropertyList list;
    list.leadingWord = static_cast<int16_t>(reader.Uint16());
    list.version = static_cast<int32_t>(reader.Uint32());
    const uint32_t count = reader.Uint32();
    // Each property takes at least its 16-byte header: a count beyond that is a lie.
    if (count > reader.Left() / 16) {
        throw std::runtime_error("the property list claims " + std::to_string(count) +
                                 " properties but holds " + std::to_string(bytes.size()) +
                                 " bytes");
    }
    for (uint32_t i = 0; i < count; ++i) {
        Property property;
        property.vendor = reader.Uint32();
        property.key = reader.Uint32();
        property.id = static_cast<int32_t>(reader.Uint32());
        // The length is read before the data, so a length beyond what remains throws in Need
        // rather than allocating.
        property.data = reader.Bytes(reader.Uint32());
        list.properties.push_back(std::move(property));
    }
    // Left over bytes mean the count and the lengths disagree, so the whole list is refused.
    if (reader.Left() != 0) {
        throw std::runtime_error(std::to_string(reader.Left()) +
                                 " bytes follow the property list's last property");
    }
    return list;
}

std::vector<std::pair<std::string, std::string>> DescribePropertyList(const PropertyList& list) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const Property& property : list.properties) {
        const std::vector<uint8_t>& data = property.data;
        try {
            switch (property.key) {
                case kKind:
                    lines.emplace_back("Kind", Kind(data));
                    break;
                case kName:
                    lines.emplace_back("Name", CountedString(data));
                    break;
                case kCategory:
                    lines.emplace_back("Category", CountedString(data));
                    break;
                case kInterfaceVersion:
                    lines.emplace_back("Interface version", InterfaceVersion(data));
                    break;
                case kEntryX64:
                    lines.emplace_back("Entry point (x64)", CString(data));
                    break;
                case kEntryX86:
                    lines.emplace_back("Entry point (x86)", CString(data));
                    break;
                case kImageModes:
                    lines.emplace_back("Image modes", ImageModes(data));
                    break;
                case kTerminology:
                    lines.emplace_back("Scripting", Terminology(data));
                    break;
                case kEnableExpression:
                    lines.emplace_back("Enable expression", CString(data));
                    break;
                case kMaximumSize:
                    lines.emplace_back("Maximum size", MaximumSize(data));
                    break;
                case kFilterLayers:
                    lines.emplace_back("Filter layers", FilterLayers(data));
                    break;
                case kFilterCases:
                    DescribeFilterCases(data, lines);
                    break;
                default:
                    lines.emplace_back("Property " + FourCCText(property.key),
                                       std::to_string(data.size()) + " bytes");
                    break;
            }
        } catch (const std::runtime_error&) {
            lines.emplace_back("Property " + FourCCText(property.key),
                               "(malformed, " + std::to_string(data.size()) + " bytes)");
        }
    }
    return lines;
}

// Empty when there is no x64 property, which the loader takes as a sign to use the default entry
// name.
std::string X64EntryPoint(const PropertyList& list) {
    const Property* entry = list.Find(kEntryX64);
    return entry ? CString(entry->data) : std::string();
}

}  // namespace vexo::hosttool
