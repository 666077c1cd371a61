// Faces chosen by the system's font mapper: a GDI font is made for the
// request, and the file of the face that the system picked is read back, so
// FreeType renders the same face that the system would.
#include <windows.h>

#include "platform/font_faces.h"

namespace toolkit::platform {

bool chooseFace(const FontRequest& request, ChosenFace& chosen) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return false;
    // A negative height asks for the character height in pixels.
    HFONT font = CreateFontA(-request.pixelHeight, 0, 0, 0, request.weight >= 700 ? FW_BOLD : FW_NORMAL,
                             request.italic ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, request.family.c_str());
    bool found = false;
    if (font) {
        HGDIOBJ old = SelectObject(dc, font);
        const DWORD size = GetFontData(dc, 0, 0, nullptr, 0);
        if (size != GDI_ERROR && size > 0) {
            chosen.bytes.resize(size);
            if (GetFontData(dc, 0, 0, chosen.bytes.data(), size) == size) {
                found = true;
                char face[LF_FACESIZE] = {};
                if (GetTextFaceA(dc, LF_FACESIZE, face) > 0)
                    chosen.family = face;
                // The face's own weight and slant, from its OS/2 table: the
                // mapper's text metrics report a weight it only simulates.
                constexpr DWORD kOs2Table = 0x322F534F;  // "OS/2" as the system reads tags
                uint8_t os2[64] = {};
                if (GetFontData(dc, kOs2Table, 0, os2, sizeof os2) == sizeof os2) {
                    const int weightClass = (os2[4] << 8) | os2[5];
                    const int selection = (os2[62] << 8) | os2[63];
                    chosen.bold = weightClass >= 600;
                    chosen.italic = (selection & 1) != 0;
                }
                chosen.style =
                    chosen.bold ? (chosen.italic ? "Bold Italic" : "Bold") : (chosen.italic ? "Italic" : "Regular");
            } else {
                chosen.bytes.clear();
            }
        }
        SelectObject(dc, old);
        DeleteObject(font);
    }
    DeleteDC(dc);
    return found;
}

}  // namespace toolkit::platform
