// Faces chosen by fontconfig, with a configuration of our own so that the
// host's fontconfig state stays untouched.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include "platform/font_faces.h"

namespace toolkit::platform {

namespace {

// fontconfig keeps process-wide tables that only FcFini frees, and FcFini
// would also take the host's own configuration if the host uses the library.
// When the plug-in is the library's only user, unloading the plug-in unloads
// the library with those tables still allocated: a few hundred bytes lost at
// every unload. Keeping the library loaded for the rest of the process lets
// the next load reuse them instead.
void keepFontconfigLoaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FcInitLoadConfigAndFonts), &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

struct FontConfiguration {
    FcConfig* config = nullptr;
    FontConfiguration() {
        keepFontconfigLoaded();
        config = FcInitLoadConfigAndFonts();
    }
    FontConfiguration(const FontConfiguration&) = delete;
    FontConfiguration& operator=(const FontConfiguration&) = delete;
    ~FontConfiguration() {
        if (config)
            FcConfigDestroy(config);
    }
};

FcConfig* configuration() {
    static FontConfiguration configuration;
    return configuration.config;
}

}  // namespace

bool chooseFace(const FontRequest& request, ChosenFace& chosen) {
    FcConfig* config = configuration();
    if (!config)
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.weight >= 700 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, double(request.pixelHeight));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;

    bool found = false;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        found = true;
        chosen.file = reinterpret_cast<const char*>(file);
        int index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        chosen.index = index;
        FcChar8* family = nullptr;
        FcChar8* style = nullptr;
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
            chosen.family = reinterpret_cast<const char*>(family);
        if (FcPatternGetString(match, FC_STYLE, 0, &style) == FcResultMatch && style)
            chosen.style = reinterpret_cast<const char*>(style);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        chosen.bold = weight >= FC_WEIGHT_DEMIBOLD;
        chosen.italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return found;
}

}  // namespace toolkit::platform
