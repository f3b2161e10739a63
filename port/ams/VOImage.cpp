// Decoding goes through the imaging factory, whose PNG codec is the graphics port's decoder; the
// decoded picture is laid over white in a bitmap of the screen's format.
#include "port/ams/VOImage.h"

#include "graphics/DevCodecPng.h"
#include "platform/com/Imaging.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiIcons.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"

#include <vector>

namespace {

// Remembers whether the PNG codec has been handed to the imaging factory, so that repeated decodes
// do not register it again.
struct CodecState {
    bool registered = false;
};

CodecState& Codecs() { return platform::win::Module<CodecState>(); }
void ResetCodecsForTests() { Codecs() = CodecState {}; }

bool IsPng(const std::uint8_t* data, std::size_t size)
{
    // The size check comes first: the PNG code takes a signed 32-bit length, and a larger size
    // would turn negative in the cast.
    return size <= 0x7FFFFFFF && DevPngIsPngData(data, static_cast<int32_t>(size)) == 1;
}

HRESULT DecodePng(const std::uint8_t* data, std::size_t size, platform::com::DecodedImage& out)
{
    int32_t width = 0, height = 0;
    DevPngGetPngSize(data, static_cast<int32_t>(size), &width, &height);
    // The sides come from the file's own header, so they are checked before they decide how much
    // memory is allocated.
    if (width <= 0 || height <= 0 || width > kVOImageMaxSide || height > kVOImageMaxSide)
        return E_FAIL;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    // Three header words, then the rows.
    std::vector<uint32_t> buffer(3 + pixels);
    // The decoder writes its header and pixels into one block, so the vector must be exactly that
    // layout: for a 10 by 10 picture, 103 words, of which the last 100 are copied out.
    auto* decoded = reinterpret_cast<DevPngDecoded*>(buffer.data());
    if (DevPngCreateImage(data, static_cast<int32_t>(size), decoded) <= 0)
        return E_FAIL;
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    out.alpha = true;
    out.argb.assign(buffer.begin() + 3, buffer.end());
    return S_OK;
}

// 0xAARRGGBB over white, as the screen's 0x00BBGGRR colour.
COLORREF OverWhite(uint32_t argb)
{
    const uint32_t a = argb >> 24;
    // Adding 127 before the division rounds to the nearest value. Black at alpha 128 gives (0 +
    // 32385 + 127) / 255 = 127; alpha 0 gives 255, plain white, and alpha 255 returns the channel
    // unchanged.
    auto channel = [a](uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return RGB(channel((argb >> 16) & 0xFF), channel((argb >> 8) & 0xFF), channel(argb & 0xFF));
}

bool ReadWholeFile(const char16_t* fileName, std::vector<uint8_t>& bytes)
{
    HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(fileName), GENERIC_READ, FILE_SHARE_READ,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // Empty files and files of 64 MiB or more are refused before any memory is taken. The limit
    // also lets the size fit the int that CVOImage_Decode uses.
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size > 0 && size < 0x4000000;
    if (ok) {
        bytes.resize(size);
        DWORD read = 0;
        // A short read counts as a failure, so a partly filled buffer is never decoded.
        ok = ReadFile(file, bytes.data(), size, &read, nullptr) && read == size;
    }
    CloseHandle(file);
    return ok;
}

} // namespace

MIVREL_TEST_RESET(Ui, ResetCodecsForTests);

void Ams_RegisterImageCodecs()
{
    // CVOImage_Decode calls this on each decode; only the first call does any work.
    if (Codecs().registered)
        return;
    // The inflate streams are set up before the codec becomes reachable through the factory.
    InitInflateStreams();
    platform::com::RegisterImagingCodec({ "PNG", IsPng, DecodePng });
    Codecs().registered = true;
}

HBITMAP CVOImage_Decode(
    HDC reference, bool fromBuffer, const char16_t* fileName, const void* data, int sizeBytes)
{
    Ams_RegisterImageCodecs();
    // Declared at function level because the image refers to these bytes without owning them
    // (BufferDisposalFlagNone); they must live until the image is released.
    std::vector<uint8_t> fileBytes;
    if (!fromBuffer) {
        if (!fileName || !ReadWholeFile(fileName, fileBytes))
            return nullptr;
        data = fileBytes.data();
        sizeBytes = static_cast<int>(fileBytes.size());
    }
    if (!data || sizeBytes <= 0)
        return nullptr;
    // Without a reference the screen's DC stands in. It is remembered separately so that only a DC
    // obtained here is released.
    HDC screen = reference ? nullptr : GetDC(nullptr);
    if (!reference)
        reference = screen;
    IImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
            IID_IImagingFactory, reinterpret_cast<void**>(&factory)))) {
        if (screen)
            ReleaseDC(nullptr, screen);
        return nullptr;
    }
    HBITMAP result = nullptr;
    IImage* image = nullptr;
    IBitmapImage* pixels = nullptr;
    ImageInfo info {};
    BitmapData locked {};
    // Each step needs the one before it, and the chain stops at the first failure. LockBits comes
    // last, so the body runs only with locked pixels and can unlock them without a further check.
    if (SUCCEEDED(factory->CreateImageFromBuffer(
            data, static_cast<UINT>(sizeBytes), BufferDisposalFlagNone, &image))
        && SUCCEEDED(image->GetImageInfo(&info)) && info.Width > 0 && info.Height > 0
        && info.Width <= kVOImageMaxSide && info.Height <= kVOImageMaxSide
        && SUCCEEDED(factory->CreateBitmapFromImage(
            image, 0, 0, PixelFormat32bppARGB, InterpolationHintDefault, &pixels))
        && SUCCEEDED(pixels->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &locked))) {
        const int w = static_cast<int>(info.Width), h = static_cast<int>(info.Height);
        HDC dc = CreateCompatibleDC(reference);
        HBITMAP bitmap = dc ? CreateCompatibleBitmap(reference, w, h) : nullptr;
        if (bitmap) {
            HGDIOBJ previous = SelectObject(dc, bitmap);
            const RECT all { 0, 0, w, h };
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            // The picture drawn over the white: a 32-bit top-down copy of it on white.
            std::vector<uint32_t> rows(std::size_t(w) * std::size_t(h));
            for (int y = 0; y < h; ++y) {
                // Rows are found through Stride, not the width, because it may include padding and
                // is negative for a bottom-up bitmap.
                const auto* row = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(locked.Scan0) + std::ptrdiff_t(y) * locked.Stride);
                for (int x = 0; x < w; ++x) {
                    const COLORREF c = OverWhite(row[x]);
                    // A COLORREF has red in the low byte while a 32-bit DIB has blue there, so the
                    // channels are swapped: red 0x000000FF becomes 0x00FF0000.
                    rows[std::size_t(y) * std::size_t(w) + std::size_t(x)]
                        = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
                }
            }
            BITMAPINFO bmi {};
            bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
            bmi.bmiHeader.biWidth = w;
            // A negative height marks the rows as top-down, matching the order in which they were
            // filled.
            bmi.bmiHeader.biHeight = -h;
            bmi.bmiHeader.biPlanes = 1;
            bmi.bmiHeader.biBitCount = 32;
            bmi.bmiHeader.biCompression = BI_RGB;
            SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                static_cast<UINT>(h), rows.data(), &bmi, DIB_RGB_COLORS);
            // The bitmap is taken out of the DC before it is returned, since GDI lets a bitmap be
            // selected into only one DC at a time. The caller owns it from here.
            SelectObject(dc, previous);
            result = bitmap;
        }
        if (dc)
            DeleteDC(dc);
        pixels->UnlockBits(&locked);
    }
    if (pixels)
        pixels->Release();
    if (image)
        image->Release();
    factory->Release();
    if (screen)
        ReleaseDC(nullptr, screen);
    return result;
}

CVOImage::~CVOImage()
{
    if (m_dc) {
        // GDI does not delete a bitmap that is still selected, so the DC's original one goes back
        // first.
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
    }
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

// Takes ownership of the bitmap: it is kept selected in m_dc, or deleted if no DC can be made.
void CVOImage::Attach(HDC reference, HBITMAP bitmap)
{
    if (!m_dc) {
        HDC screen = reference ? nullptr : GetDC(nullptr);
        m_dc = CreateCompatibleDC(reference ? reference : screen);
        if (screen)
            ReleaseDC(nullptr, screen);
        if (!m_dc) {
            DeleteObject(bitmap);
            return;
        }
        // The DC's original bitmap is saved on the first attach only; later attaches would get our
        // own previous picture here.
        m_previous = SelectObject(m_dc, bitmap);
    } else {
        SelectObject(m_dc, bitmap);
    }
    // The old picture can be deleted now because the new one has just replaced it in the DC.
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = bitmap;
    BITMAP b {};
    GetObjectW(bitmap, sizeof b, &b);
    m_width = b.bmWidth;
    m_height = b.bmHeight;
}

int CVOImage::LoadFromFile(HDC reference, const char16_t* fileName)
{
    // The new picture is decoded before the old one is touched, so a failed load leaves the
    // current picture in place.
    HBITMAP bitmap = CVOImage_Decode(reference, false, fileName, nullptr, 0);
    if (!bitmap)
        return 0;
    Attach(reference, bitmap);
    return IsLoaded() ? 1 : 0;
}

int CVOImage::LoadFromBuffer(HDC reference, const void* data, int sizeBytes)
{
    HBITMAP bitmap = CVOImage_Decode(reference, true, nullptr, data, sizeBytes);
    if (!bitmap)
        return 0;
    Attach(reference, bitmap);
    return IsLoaded() ? 1 : 0;
}

void CVOImage::Draw(HDC target, int x, int y, int width, int height)
{
    if (!IsLoaded())
        return;
    // The picture is copied at its own size only if both sides are left open.
    if (width == kVOImageNoSize && height == kVOImageNoSize)
        BitBlt(target, x, y, m_width, m_height, m_dc, 0, 0, SRCCOPY);
    else
        StretchBlt(target, x, y, width, height, m_dc, 0, 0, m_width, m_height, SRCCOPY);
}

HBITMAP CVOImage::CreateBitmap(int w, int h, int cw, int ch, COLORREF background)
{
    // A picture without a side cannot be scaled (the rules divide by its sides).
    if (!IsLoaded() || m_width <= 0 || m_height <= 0)
        return nullptr;
    const bool ownSize = w == kVOImageNoSize && h == kVOImageNoSize;
    if (ownSize) {
        w = m_width;
        h = m_height;
    } else if (w == kVOImageNoSize) {
        // The open side follows the picture's proportions, with the fraction cut off: a 30 by 20
        // picture at height 15 gets 1.5 * 15 = 22.5, so width 22.
        w = static_cast<int>(static_cast<double>(m_width) / m_height * h);
    } else if (h == kVOImageNoSize) {
        h = static_cast<int>(static_cast<double>(m_height) / m_width * w);
    }
    // If either canvas side is left open, both are replaced by the longer picture side, giving a
    // square.
    if (cw == kVOImageNoSize || ch == kVOImageNoSize)
        cw = ch = std::max(w, h);
    if (cw <= 0 || ch <= 0)
        return nullptr;
    HBITMAP bitmap = CreateCompatibleBitmap(m_dc, cw, ch);
    HDC dc = bitmap ? CreateCompatibleDC(m_dc) : nullptr;
    if (!dc) {
        if (bitmap)
            DeleteObject(bitmap);
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(background);
    const RECT all { 0, 0, cw, ch };
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    if (ownSize)
        BitBlt(dc, (cw - w) / 2, (ch - h) / 2, w, h, m_dc, 0, 0, SRCCOPY);
    else
        StretchBlt(dc, 0, 0, cw, ch, m_dc, 0, 0, m_width, m_height, SRCCOPY);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return bitmap;
}

// The caller owns the returned bitmap and, as before, the icon. Transparent parts of the icon show
// the fill colour, because the result carries no mask.
HBITMAP IconToBitmap(HICON icon, int width, int height)
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC dc = bitmap ? CreateCompatibleDC(screen) : nullptr;
    if (dc) {
        HGDIOBJ previous = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(RGB(255, 255, 254));
        const RECT all { 0, 0, width, height };
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
        SelectObject(dc, previous);
        DeleteDC(dc);
    }
    ReleaseDC(nullptr, screen);
    return bitmap;
}
