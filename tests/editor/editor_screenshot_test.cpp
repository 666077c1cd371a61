// corvane-host screenshot --mode: the editor drawn without a display for a
// program of either synthesis shows the synthesis button's off or on image,
// and nothing else in the picture depends on the synthesis.
#include <gtest/gtest.h>

#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/raster_surface.h"
#include "toolkit/bitmap.h"

extern char** environ;

namespace {

// A decoded image as tightly packed 8-bit RGB rows; pixel() packs one pixel as 0xRRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    uint32_t pixel(int x, int y) const {
        const unsigned char* p =
            &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// Reads a PNG, converted to RGB, through libpng's simplified API; on any failure width and height
// stay 0, which the size checks then catch.
Picture readPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks libpng for rows of exactly width * 3 bytes, the layout pixel()
    // indexes.
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        picture.width = int(image.width);
        picture.height = int(image.height);
    }
    return picture;
}

// Runs corvane-host on the built plug-in; its exit status, or -1.
int runHost(std::vector<std::string> arguments) {
    // The host path and the plug-in go in front of the caller's arguments; argv points into
    // `arguments`, which lives until the child has been waited for.
    arguments.insert(arguments.begin(), {CORVANE_HOST, "--plugin", CORVANE_PLUGIN_PATH});
    std::vector<char*> argv;
    for (std::string& word : arguments)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, CORVANE_HOST, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Right and bottom are exclusive, giving a 24 by 18 button, one image of strip 129.
constexpr int kLeft = 423, kTop = 326, kRight = 447, kBottom = 344;  // the synthesis button

bool inButton(int x, int y) { return x >= kLeft && x < kRight && y >= kTop && y < kBottom; }

// Empty when the button in `picture` shows image `image` of the button strip.
std::string buttonMismatch(const Picture& picture, int image) {
    toolkit::CBitmap strip(129);
    for (int y = kTop; y < kBottom; ++y)
        for (int x = kLeft; x < kRight; ++x)
            if (picture.pixel(x, y) != strip.getPixels()->pixel(x - kLeft, image * 18 + y - kTop))
                return "not image " + std::to_string(image) + " at (" + std::to_string(x) + ", " + std::to_string(y) +
                       ")";
    return {};
}

TEST(Screenshot, ShowsTheSynthesisOfTheProgramOnTheSynthesisButton) {
    char folderName[] = "/tmp/corvane-screenshot-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::string folder = folderName;
    struct Case {
        const char* mode;
        int image;
    };
    const Case cases[] = {{"classic", 0}, {"clean", 1}};
    std::vector<Picture> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string path = folder + "/" + c.mode + ".png";
        // Both runs set Shift 1 to +7 semitones, so that the comparison below covers a picture
        // that differs from the defaults.
        ASSERT_EQ(runHost({"screenshot", path, "--mode", c.mode, "--set", "Shift 1=+7st"}), 0);
        pictures.push_back(readPng(path));
        // The file is removed once it is read, so that the folder is empty for rmdir.
        std::remove(path.c_str());
        ASSERT_EQ(pictures.back().width, 640);
        ASSERT_EQ(pictures.back().height, 400);
        EXPECT_EQ(buttonMismatch(pictures.back(), c.image), "");
    }
    rmdir(folder.c_str());
    // Every pixel outside the synthesis button must be the same in both pictures.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            if (!inButton(x, y)) {
                ASSERT_EQ(pictures[0].pixel(x, y), pictures[1].pixel(x, y))
                    << "Only the synthesis button depends on the synthesis: (" << x << ", " << y << ")";
            }
        }
}

}  // namespace
