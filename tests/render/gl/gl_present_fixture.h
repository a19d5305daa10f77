// What the presentation tests share: a visible window of a chosen size on the Xvfb server
// (re-created with the context), its picture as ImageMagick's `import` reads it from the X
// server, raw picture files for present_model.py, an overlay too large to record for the
// render thread, and the renderer's presentation settings put back after every test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/gl/gl_present_internal.h"
#include "tests/render/gl/gl_fixture.h"
#include "tests/support/files.h"

class GlPresentTest : public GlTest {
protected:
    void TearDown() override;
    // A visible W x H window with a context at the scale; 1 when ready.
    int open(int w, int h, int scale);
    void resize(int w, int h);
    // The window as the X server shows it: RGB rows top to bottom (empty on failure).
    std::vector<u8> grab(void);
    // The pixel (x, y) of a grab, top-left origin.
    u32 pixel(const std::vector<u8>& rgb, int x, int y) const;
    // Writes bytes to a file of the test's scratch folder and returns its path.
    std::string scratch_file(const std::string& name, const void* data, size_t size);
    // Runs present_model.py over the case lines; the model's output on failure.
    void expect_model(const std::vector<std::string>& cases);

    int w_ = 0, h_ = 0;
    std::unique_ptr<ScratchDir> dir_;
};

// A CPU image of w x h pixels (bytes B, G, R, A) from a fixed pattern of the seed: every
// neighbour differs (test_image), or neighbours differ by at most about 40 steps
// (soft_image), so that the 8-bit weights of the filters' many taps stay within 2/255.
std::vector<u32> test_image(int w, int h, int seed);
std::vector<u32> soft_image(int w, int h, int seed);

// Overlay providers whose OSD image is over 16 MiB (4096 x 1025, 0xFF204060), more than a
// render-thread record can carry.
extern const GlOverlayProviders k_gl_huge_osd;
// The reason of the newest context borrow ("" when there was none).
std::string gl_newest_acquire(void);
