// The overlay worker's environment files (".corvane.env", ".env"): arbitrary bytes written
// to a private file and read back.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host_overlay_worker.h"
#include "fuzz/support/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    static const std::string path = fuzz_folder("overlay_env") + "overlay.env";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) // an empty input comes with no buffer at all
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    chmod(path.c_str(), 0600);
    std::string captures, root;
    host_overlay_env_file_read(path, &captures, &root);
    return 0;
}
