// HFONT: creation, the back end a font's face comes from, and the stock system font.
#include "platform/gdi/Fonts.h"

#include "platform/gdi/GdiText.h"
#include "platform/gdi/Objects.h"
#include "platform/win/Edge.h"
#include "platform/win/ModuleState.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform::gdi {
namespace {

// Creates font handles from a LOGFONTW and supplies the face that text is measured and drawn with.
// CreateFontW packs its arguments and passes them to CreateFontIndirectW, which stores a
// FontObject in the object table. FaceOf builds the face at first need and keeps it in that
// object, asking ConfiguredFontBackend which renderer to try. The override shared by the tests'
// setter and that query is guarded by its own lock.
struct BackendSetting {
    std::mutex lock;
    std::optional<FontBackend> forced;
};

// A test's override only; the real setting is the environment.
BackendSetting& Setting() { return platform::win::Module<BackendSetting>(); }

} // namespace

// Nullopt returns control to the environment. Fonts that already have a face keep it, since FaceOf
// asks for the back end just when it makes one.
void SetFontBackendForTests(std::optional<FontBackend> backend)
{
    std::lock_guard lock(Setting().lock);
    Setting().forced = backend;
}

// The override wins over the environment, which is read afresh on each call without one. Just the
// exact value "bitmap" picks the bitmap face; an unset or different value means FreeType.
FontBackend ConfiguredFontBackend()
{
    {
        std::lock_guard lock(Setting().lock);
        if (Setting().forced)
            return *Setting().forced;
    }
    const char* value = std::getenv("MIVREL_FONT");
    return value && std::string_view(value) == "bitmap" ? FontBackend::Bitmap
                                                        : FontBackend::FreeType;
}

std::shared_ptr<FontFace> FaceOf(FontObject& font)
{
    // Held while the face is being made, so two threads using one font get the same face instead
    // of building two.
    std::lock_guard lock(font.faceLock);
    if (!font.face) {
        if (ConfiguredFontBackend() == FontBackend::FreeType)
            font.face = MakeFreeTypeFace(font.logFont);
        // Also the fallback when the FreeType face could not be made, not just the choice for the
        // bitmap setting.
        if (!font.face)
            font.face = MakeBitmapFace(font.logFont);
    }
    return font.face;
}

LOGFONTW SystemLogFont()
{
    LOGFONTW lf {};
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // sizeof counts the terminator, so 7 characters of 2 bytes, 14 bytes in all, are copied.
    std::memcpy(lf.lfFaceName, u"System", sizeof u"System");
    return lf;
}

} // namespace platform::gdi

using namespace platform::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* logFont)
{
    return platform::win::Guarded(HFONT(nullptr), [&]() -> HFONT {
        if (!logFont) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Works on a copy because the caller's record is const and its name may fill all 32
        // characters without a terminator.
        LOGFONTW lf = *logFont;
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
        return reinterpret_cast<HFONT>(InsertObject(std::make_shared<FontObject>(lf)));
    });
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
    DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
    DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName)
{
    return platform::win::Guarded(HFONT(nullptr), [&]() -> HFONT {
        LOGFONTW lf {};
        lf.lfHeight = height;
        lf.lfWidth = width;
        lf.lfEscapement = escapement;
        lf.lfOrientation = orientation;
        lf.lfWeight = weight;
        // Compared with 0 before narrowing: a plain cast to BYTE would turn a true value such as
        // 256 into 0.
        lf.lfItalic = BYTE(italic != 0);
        lf.lfUnderline = BYTE(underline != 0);
        lf.lfStrikeOut = BYTE(strikeOut != 0);
        lf.lfCharSet = BYTE(charSet);
        lf.lfOutPrecision = BYTE(outPrecision);
        lf.lfClipPrecision = BYTE(clipPrecision);
        lf.lfQuality = BYTE(quality);
        lf.lfPitchAndFamily = BYTE(pitchAndFamily);
        // Copies at most 31 characters; the zeroed record supplies the terminator. A null name
        // leaves the face name empty.
        for (int i = 0; faceName && i < LF_FACESIZE - 1 && faceName[i]; ++i)
            lf.lfFaceName[i] = faceName[i];
        return CreateFontIndirectW(&lf);
    });
}
