// The BIOS offer as a launcher beside its own files sees it: run from a folder of the test's
// making (a hard link or copy of this program), it registers a retail image as a built BIOS
// module would, takes the BIOS path given (none: "-") and whether the built-in image is
// allowed, and prints the offer as "valid can_openbios can_scph1001 prefer_openbios crc".
//   np_offer_driver PATH|- ALLOW_OPENBIOS
#include "host/startup/launcher_bridge.h"
#include "host/startup/startup_bios.h"
#include "netplay/lobby/lobby_api.h"
#include "netplay/lobby/np_match.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    static const PsxBiosImage k_retail_image = {0, 0, 0, 0, 0, 524288, HOST_EXPECTED_BIOS_CRC, 0, nullptr,
                                                "SCPH-1001", 0};
    static const PsxBiosBackend k_retail = {&k_retail_image, nullptr, nullptr, nullptr, 0, nullptr, 0};
    psx_bios_has_selectable(); // the built-in backends first
    if (!psx_bios_register(&k_retail))
        return 3;
    g_lnch_argv0 = argv[0];
    s_openbios_allowed = argv[2][0] == '1';
    ae_np_refresh_bios_offer(std::strcmp(argv[1], "-") == 0 ? nullptr : argv[1]);
    const PsxLobbyBiosOffer* o = psx_lobby_bios_offer();
    if (!o)
        return 4;
    std::printf("%d %d %d %d %u\n", o->valid, o->can_openbios, o->can_scph1001, o->prefer_openbios, o->retail_crc);
    return 0;
}
