/*
 * Tests the about box that the built plug-in carries, in three ways. The dialog template and the
 * logo bitmap are read as raw resources from the plug-in mapped as data. Then the exported dialog
 * procedure and the PluginMain about selector each open the real box. TemplateReader walks the
 * extended template field by field in its fixed order, and each of the ten controls is compared
 * with a table. In the two display tests, the modal dialog runs on the test thread, while a driver
 * thread finds the box, inspects it and posts IDCANCEL to close it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "GuiSupport.h"
#include "host/HostFilterInterface.h"
#include "plugin/AboutResources.h"
#include "plugin/WebSite.h"

// The about box as the built plug-in carries it: its template and logo as the
// host's loader finds them, and its exported dialog procedure at work on them.
namespace {

using vexo::test::HaveDisplay;
using vexo::test::Watchdog;

// Resources are looked up under this language only, so a resource stored under another language is
// not found.
constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// A control's class by name; the predefined classes may also be given by ordinal.
std::string ClassName(const std::string& nameOrOrdinal) {
    // In a template, the predefined classes can be given as ordinals: 0x0080 is the button class
    // and 0x0082 is the static class. Names are upper-cased, so "Button" and "BUTTON" compare
    // equal.
    if (nameOrOrdinal == "#128") {
        return "BUTTON";
    }
    if (nameOrOrdinal == "#130") {
        return "STATIC";
    }
    std::string upper = nameOrOrdinal;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

// The plug-in mapped as data only: its resources, none of its code.
class PluginData {
public:
    // Mapping the file as data runs none of its code. If the file is missing, module_ is null,
    // Resource returns empty, and each test fails on its emptiness check.
    PluginData() : module_(LoadLibraryExA(VEXO_PLUGIN_FILE, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~PluginData() {
        if (module_) {
            FreeLibrary(module_);
        }
    }
    PluginData(const PluginData&) = delete;
    PluginData& operator=(const PluginData&) = delete;

    // The resource's bytes; empty when there is no such resource.
    std::string Resource(LPCSTR type, LPCSTR name, WORD language) const {
        // Each step is skipped when the one before it gave null. A missing module, resource or
        // lock therefore all give an empty string, and the bytes are copied with any embedded
        // zeros.
        HRSRC found = module_ ? FindResourceExA(module_, type, name, language) : nullptr;
        HGLOBAL loaded = found ? LoadResource(module_, found) : nullptr;
        const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        return data ? std::string(data, SizeofResource(module_, found)) : std::string();
    }

private:
    HMODULE module_;
};

// Reads the fields of an extended dialog template in order.
class TemplateReader {
public:
    // Only a reference is kept, so the string must outlive the reader.
    explicit TemplateReader(const std::string& bytes) : bytes_(bytes) {}

    template <typename T>
    T Read() {
        // A read past the end returns zero and sets overrun_, but the offset still advances. All
        // later reads then overrun too: with 10 bytes and offset 8, a DWORD read sets overrun and
        // moves the offset to 12. Callers check overrun() after a group of reads.
        T value{};
        if (offset_ + sizeof(T) <= bytes_.size()) {
            std::memcpy(&value, bytes_.data() + offset_, sizeof(T));
        } else {
            overrun_ = true;
        }
        offset_ += sizeof(T);
        return value;
    }

    std::string String() {
        std::string text;
        // Strings are zero-terminated UTF-16 and are compared as ASCII, with any other unit turned
        // into '?'. A read past the end returns 0, which also ends the loop.
        for (WORD c = Read<WORD>(); c != 0 && !overrun_; c = Read<WORD>()) {
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return text;
    }

    // A name or an ordinal: "#n" for an ordinal, the text for a name.
    std::string NameOrOrdinal() {
        const size_t start = offset_;
        // 0xFFFF marks an ordinal, whose number is the next WORD. Otherwise the offset is rewound
        // so the first WORD is read again as the string's first character. A leading zero gives
        // "".
        const WORD first = Read<WORD>();
        if (first == 0xFFFF) {
            return "#" + std::to_string(Read<WORD>());
        }
        offset_ = start;
        return String();
    }

    // Rounds up to a multiple of 4: offset 30 becomes 32, and 32 stays 32.
    void AlignToDword() { offset_ = (offset_ + 3) & ~size_t{3}; }
    bool overrun() const { return overrun_; }
    size_t offset() const { return offset_; }

private:
    const std::string& bytes_;
    size_t offset_ = 0;
    bool overrun_ = false;
};

struct TemplateItem {
    DWORD id;
    std::string windowClass;
    DWORD style;
    DWORD exStyle;
    std::string text;
    short x, y, cx, cy;
};

TEST(PluginAboutTemplate, IsTheExtendedTemplateWithItsTenControls) {
    PluginData plugin;
    const std::string bytes = plugin.Resource(RT_DIALOG, "ABOUTDIALOG", kEnglishUs);
    ASSERT_FALSE(bytes.empty()) << "no English (US) ABOUTDIALOG in " VEXO_PLUGIN_FILE;

    // The fields are read in the template's order, so a wrong count or a wrong width shifts every
    // read after it.
    TemplateReader in(bytes);
    EXPECT_EQ(in.Read<WORD>(), 1);       // dlgVer
    EXPECT_EQ(in.Read<WORD>(), 0xFFFF);  // signature: extended form
    in.Read<DWORD>();                    // help id
    EXPECT_EQ(in.Read<DWORD>(), 0u);     // no extended style
    EXPECT_EQ(in.Read<DWORD>(), 0x80C808C0u);
    const WORD count = in.Read<WORD>();
    EXPECT_EQ(count, 10);
    EXPECT_EQ(in.Read<short>(), 0);
    EXPECT_EQ(in.Read<short>(), 0);
    EXPECT_EQ(in.Read<short>(), 242);
    EXPECT_EQ(in.Read<short>(), 118);
    EXPECT_EQ(in.NameOrOrdinal(), "");  // no menu
    EXPECT_EQ(in.NameOrOrdinal(), "");  // the default dialog class
    EXPECT_EQ(in.String(), "About Pellion Plug-In");
    EXPECT_EQ(in.Read<WORD>(), 10);  // points
    EXPECT_EQ(in.Read<WORD>(), 0);   // weight
    EXPECT_EQ(in.Read<BYTE>(), 0);   // not italic
    EXPECT_EQ(in.Read<BYTE>(), DEFAULT_CHARSET);
    EXPECT_EQ(in.String(), "Arial");

    const std::string button = "BUTTON";
    const std::string label = "STATIC";
    constexpr DWORD kStaticText = WS_CHILD | WS_GROUP | WS_VISIBLE | SS_RIGHT | SS_CENTERIMAGE;
    const TemplateItem expected[] = {
        {IDC_ABOUT_OK, button, WS_CHILD | BS_DEFPUSHBUTTON | BS_NOTIFY | WS_TABSTOP, 0, "&OK", 185,
         99, 23, 14},
        {IDC_ABOUT_UPDATE, button, WS_CHILD | BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP | WS_VISIBLE,
         0, "Update", 172, 99, 62, 14},
        {0xFFFF, label, WS_CHILD | SS_CENTER | WS_GROUP | WS_VISIBLE, 0,
         "Removes the distortion of fisheye lenses", 32, 77, 175, 9},
        {0xFFFF, label, kStaticText, 0, "Corvane, Inc.", 127, 32, 107, 8},
        {0xFFFF, label, kStaticText, 0, "All rights reserved.", 158, 43, 76, 8},
        {IDC_ABOUT_LOGO, label, WS_CHILD | SS_BITMAP | SS_NOTIFY | WS_VISIBLE, 0,
         "#" + std::to_string(IDB_ABOUT_LOGO), 8, 8, 100, 35},
        {0xFFFF, label, kStaticText, WS_EX_TRANSPARENT, "Pellion Version 1.2.5", 131, 6, 103, 12},
        {IDC_ABOUT_WEBSITE, label, kStaticText | SS_NOTIFY, 0, VEXO_WEB_HOST, 129, 54, 105, 8},
        {IDC_ABOUT_LEARN_MORE, button, WS_CHILD | BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0,
         "&Learn More", 8, 99, 62, 14},
        {0xFFFF, label, kStaticText, 0, "Copyright (c) 2025", 126, 21, 110, 8},
    };
    // Each control starts on a DWORD boundary. Its fields follow in a fixed order: help id,
    // extended style, style, position and size, id, class, text, and the count of creation data.
    for (const TemplateItem& e : expected) {
        in.AlignToDword();
        in.Read<DWORD>();  // help id
        const DWORD exStyle = in.Read<DWORD>();
        const DWORD style = in.Read<DWORD>();
        const short x = in.Read<short>(), y = in.Read<short>();
        const short cx = in.Read<short>(), cy = in.Read<short>();
        const DWORD id = in.Read<DWORD>();
        const std::string windowClass = ClassName(in.NameOrOrdinal());
        const std::string text = in.NameOrOrdinal();
        // This count must be 0. A nonzero count would mean bytes follow that this loop does not
        // skip, and the next control would be read misaligned.
        const WORD extra = in.Read<WORD>();
        // The test stops here, so a short template is not compared as a run of zeros.
        ASSERT_FALSE(in.overrun()) << "template ends before " << e.text;

        // Only the low 16 bits are compared, so an id stored as 0xFFFF and one stored as
        // 0xFFFFFFFF both match the table's 0xFFFF.
        EXPECT_EQ(id & 0xFFFF, e.id & 0xFFFF) << e.text;
        EXPECT_EQ(windowClass, e.windowClass) << e.text;
        EXPECT_EQ(style, e.style) << e.text;
        EXPECT_EQ(exStyle, e.exStyle) << e.text;
        // The logo's text is an ordinal, so it reads as "#" followed by the bitmap's id.
        EXPECT_EQ(text, e.text);
        EXPECT_EQ(x, e.x) << e.text;
        EXPECT_EQ(y, e.y) << e.text;
        EXPECT_EQ(cx, e.cx) << e.text;
        EXPECT_EQ(cy, e.cy) << e.text;
        EXPECT_EQ(extra, 0) << e.text;
    }
    EXPECT_LE(in.offset(), bytes.size());
}

TEST(PluginAboutTemplate, LogoIsAnUncompressed24BitBitmapOf175By70) {
    PluginData plugin;
    const std::string bytes =
        plugin.Resource(RT_BITMAP, MAKEINTRESOURCEA(IDB_ABOUT_LOGO), kEnglishUs);
    ASSERT_GE(bytes.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(header.biWidth, 175);
    EXPECT_EQ(header.biHeight, 70);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(header.biClrUsed, 0u);
    // Each row is padded to a multiple of 4 bytes: 175 times 3 is 525, which pads to 528. That
    // makes 36960 pixel bytes after the header, with no palette between them.
    const size_t rowBytes = (175 * 3 + 3) & ~3;
    EXPECT_EQ(bytes.size(), sizeof(header) + rowBytes * 70);
}

// The host loads the plug-in and the dialog manager calls the exported
// procedure on the plug-in's own template.
TEST(PluginAboutProc, RunsTheBoxFromThePluginsOwnTemplate) {
    if (!HaveDisplay()) {
        GTEST_SKIP() << "no display";
    }
    Watchdog watchdog(40);
    // The full load runs the plug-in's code, which the procedure needs; the data-only mapping
    // above would not do.
    HMODULE plugin = LoadLibraryA(VEXO_PLUGIN_FILE);
    ASSERT_NE(plugin, nullptr) << "error " << GetLastError();
    auto proc = reinterpret_cast<DLGPROC>(
        reinterpret_cast<void*>(GetProcAddress(plugin, "FilterAboutProc")));
    ASSERT_NE(proc, nullptr) << "FilterAboutProc is not exported by that name";

    vexo::test::HostWindow host;
    ASSERT_NE(host.handle(), nullptr) << "no host window: error " << GetLastError();
    // Set once the dialog call has returned: a box that failed to open is not waited for,
    // and the call's own error then says why.
    std::atomic<bool> returned{false};
    // DialogBoxParamA blocks this thread in its modal loop until the box ends, so the box is found
    // and closed from another thread.
    std::thread driver([&returned] {
        HWND dialog = nullptr;
        vexo::test::WaitUntil(
            [&] {
                dialog = vexo::test::FindOwnWindow("#32770", "About Pellion Plug-In");
                return (dialog && IsWindowVisible(dialog)) || returned;
            },
            10000);
        if (!dialog || !IsWindowVisible(dialog)) {
            ADD_FAILURE() << "the about box did not appear";
            return;
        }
        char text[64] = {};
        GetDlgItemTextA(dialog, IDC_ABOUT_UPDATE, text, sizeof(text));
        // The template's text for this button is "Update", so finding this text shows the box was
        // changed after it was created from the template.
        EXPECT_STREQ(text, "Check for &Update");
        BITMAP logo = {};
        // STM_GETIMAGE returns the control's bitmap handle. GetObjectA fills the whole BITMAP only
        // for a valid bitmap handle, and its 175 by 70 matches the logo resource.
        EXPECT_EQ(GetObjectA(reinterpret_cast<HGDIOBJ>(SendDlgItemMessageA(
                                 dialog, IDC_ABOUT_LOGO, STM_GETIMAGE, IMAGE_BITMAP, 0)),
                             sizeof(logo), &logo),
                  static_cast<int>(sizeof(logo)));
        EXPECT_EQ(logo.bmWidth, 175);
        EXPECT_EQ(logo.bmHeight, 70);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    const INT_PTR result = DialogBoxParamA(plugin, "ABOUTDIALOG", host.handle(), proc, 0);
    // The error is read straight after the call, before any other call can change it.
    const DWORD error = GetLastError();
    returned = true;
    driver.join();
    // Posting IDCANCEL ends the modal loop, and the box must end with that command's id.
    EXPECT_EQ(result, IDCANCEL) << "error " << error;
    FreeLibrary(plugin);
}

// The host's about command: PluginMain's about selector shows the box owned by the
// host's window, and the call succeeds once the user closes it.
TEST(PluginAboutSelector, ShowsTheBoxOwnedByTheHostWindow) {
    if (!HaveDisplay()) {
        GTEST_SKIP() << "no display";
    }
    Watchdog watchdog(40);
    HMODULE plugin = LoadLibraryA(VEXO_PLUGIN_FILE);
    ASSERT_NE(plugin, nullptr) << "error " << GetLastError();
    using Entry = void (*)(int16_t, void*, intptr_t*, int16_t*);
    // The entry takes a selector, a parameter block, a data slot and a result word, in that order.
    auto entry =
        reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(plugin, "PluginMain")));
    ASSERT_NE(entry, nullptr) << "PluginMain is not exported by that name";

    vexo::test::HostWindow host;
    HWND owner = nullptr;
    // owner is written on the driver thread and read only after join, which orders the write
    // before the read.
    std::thread driver([&owner] {
        HWND dialog = vexo::test::WaitForWindow("#32770", "About Pellion Plug-In", 10000);
        if (!dialog) {
            ADD_FAILURE() << "the about box did not appear";
            return;
        }
        owner = GetWindow(dialog, GW_OWNER);
        char text[64] = {};
        GetDlgItemTextA(dialog, IDC_ABOUT_UPDATE, text, sizeof(text));
        EXPECT_STREQ(text, "Check for &Update");
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    // The host window's handle reaches the plug-in through the platform data; the test expects it
    // to own the box.
    PlatformData platform{reinterpret_cast<intptr_t>(host.handle())};
    AboutRecord about{};
    about.platformData = &platform;
    intptr_t data = 0;
    // The result starts at -1, so a call that never sets it fails the noErr check.
    int16_t result = -1;
    entry(filterSelectorAbout, &about, &data, &result);
    driver.join();
    EXPECT_EQ(result, noErr);
    EXPECT_EQ(owner, host.handle());
    FreeLibrary(plugin);
}

}  // namespace
