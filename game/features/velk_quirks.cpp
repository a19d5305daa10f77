// The game's file tables as far as they are known without a reference US disc: every path,
// every archive kind and the few telling sizes, sectors and first words. Our table has the
// shape of the US one; its other values are k_velk_unknown, every digest is null and so is
// the loader ranges' digest: features needing them stop, and the resident loader leaves
// every load to the disc.
#include "game/features/velk_quirks.h"

namespace {

// A path's position here is its file index everywhere else: the guest's request byte, the
// executable's table rows and the pack's files all count the same way. Inserting or reordering a
// path would pair files with the wrong rows. Index 0 is TOLVAN.ARC, 64 is LOAD_U.ARC and 113 is
// ST0E_U0.ARC.
constexpr const char* k_paths[k_velk_file_count] = {
    "ARC/TOLVAN.ARC", "ARC/COL00_0X.ARC", "ARC/COL00_0Z.ARC", "ARC/COL00_1X.ARC",
    "ARC/COL00_1Z.ARC", "ARC/COL01_0X.ARC", "ARC/COL01_0Z.ARC", "ARC/COL01_1X.ARC",
    "ARC/COL01_1Z.ARC", "ARC/COL02_0X.ARC", "ARC/COL02_0Z.ARC", "ARC/COL02_1X.ARC",
    "ARC/COL02_1Z.ARC", "ARC/COL03_0X.ARC", "ARC/COL03_0Z.ARC", "ARC/COL03_1X.ARC",
    "ARC/COL03_1Z.ARC", "ARC/COL04_0X.ARC", "ARC/COL04_0Z.ARC", "ARC/COL04_1X.ARC",
    "ARC/COL04_1Z.ARC", "ARC/COL05_0X.ARC", "ARC/COL05_0Z.ARC", "ARC/COL05_1X.ARC",
    "ARC/COL05_1Z.ARC", "ARC/COL06_0X.ARC", "ARC/COL06_0Z.ARC", "ARC/COL06_1X.ARC",
    "ARC/COL06_1Z.ARC", "ARC/COL07_0X.ARC", "ARC/COL07_0Z.ARC", "ARC/COL07_1X.ARC",
    "ARC/COL07_1Z.ARC", "ARC/COL08_0X.ARC", "ARC/COL08_0Z.ARC", "ARC/COL08_1X.ARC",
    "ARC/COL08_1Z.ARC", "ARC/COL09_0X.ARC", "ARC/COL09_0Z.ARC", "ARC/COL0A_0X.ARC",
    "ARC/COL0A_0Z.ARC", "ARC/COL0B_0X.ARC", "ARC/COL0B_0Z.ARC", "ARC/COL0B_1X.ARC",
    "ARC/COL0B_1Z.ARC", "ARC/COL0C_0X.ARC", "ARC/COL0C_0Z.ARC", "ARC/COL0C_1X.ARC",
    "ARC/COL0C_1Z.ARC", "ARC/COL0D_0X.ARC", "ARC/COL0D_0Z.ARC", "ARC/COL0E_U0.ARC",
    "ARC/COL0E_U1.ARC", "ARC/COL0F_U0.ARC", "ARC/COL0F_U1.ARC", "ARC/COLD_1U1.ARC",
    "ARC/COLD_1U2.ARC", "ARC/COLD_1U3.ARC", "ARC/COLD_1U4.ARC", "ARC/COLD_1U5.ARC",
    "ARC/COLD_1U6.ARC", "ARC/COLD_1U7.ARC", "ARC/COLD_1U8.ARC", "ARC/FONT8X8.ARC",
    "ARC/LOAD_U.ARC", "ARC/MOJIPAT.ARC", "ARC/ONPARE1.ARC", "ARC/ONPARE2.ARC",
    "ARC/ONPARE3.ARC", "ARC/ONPARE4.ARC", "ARC/ONPARE5.ARC", "ARC/ONPARE6.ARC",
    "ARC/ONPARE7.ARC", "ARC/ONPARE8.ARC", "ARC/PL00SEP.ARC", "ARC/PL00_U.ARC",
    "ARC/PL01SEP.ARC", "ARC/PL01_U.ARC", "ARC/PL02_U.ARC", "ARC/PLDEMO.ARC",
    "ARC/PLDEMO00.ARC", "ARC/PLDEMO01.ARC", "ARC/PLDEMO02.ARC", "ARC/PLDEMO03.ARC",
    "ARC/ST00_00.ARC", "ARC/ST00_01.ARC", "ARC/ST01_00.ARC", "ARC/ST01_01.ARC",
    "ARC/ST02_00.ARC", "ARC/ST02_01.ARC", "ARC/ST03_00.ARC", "ARC/ST03_01.ARC",
    "ARC/ST04_00.ARC", "ARC/ST04_01.ARC", "ARC/ST05_00.ARC", "ARC/ST05_01.ARC",
    "ARC/ST06_00.ARC", "ARC/ST06_01.ARC", "ARC/ST07_00.ARC", "ARC/ST07_01.ARC",
    "ARC/ST08_00.ARC", "ARC/ST08_01.ARC", "ARC/ST09_00.ARC", "ARC/ST0A_00.ARC",
    "ARC/ST0B_00.ARC", "ARC/ST0B_01.ARC", "ARC/ST0B_0X.ARC", "ARC/ST0B_0Z.ARC",
    "ARC/ST0C_00.ARC", "ARC/ST0C_01.ARC", "ARC/ST0C_U1.ARC", "ARC/ST0D_0X.ARC",
    "ARC/ST0D_0Z.ARC", "ARC/ST0E_U0.ARC", "ARC/ST0E_U1.ARC", "ARC/ST0F_U1.ARC",
    "ARC/ST0F_UX.ARC", "ARC/ST0F_UZ.ARC", "ARC/ST0_1_1.ARC", "ARC/ST1_1_1.ARC",
    "ARC/ST2_1_1.ARC", "ARC/ST3_1_1.ARC", "ARC/ST4_1_1.ARC", "ARC/ST5_1_1.ARC",
    "ARC/ST6_1_1.ARC", "ARC/ST7_1_1.ARC", "ARC/ST8_1_1.ARC", "ARC/STA_0_1.ARC",
    "ARC/STB_1_1.ARC", "ARC/STC_1_1.ARC", "ARC/STD_1_1U.ARC", "ARC/STD_1_2U.ARC",
    "ARC/STD_1_3U.ARC", "ARC/STD_1_4U.ARC", "ARC/STD_1_5U.ARC", "ARC/STD_1_6U.ARC",
    "ARC/STD_1_7U.ARC", "ARC/STD_1_8U.ARC",
};

constexpr uint32_t U = k_velk_unknown;

// Takes indices into k_paths: 65 is MOJIPAT, 74 and 76 are the two SEP files, 79 to 83 the PLDEMO
// files. These must be kept in step with the list, since the kind decides which of the two guest
// loaders may be served the file.
bool non_archive(uint32_t i) { return i == 65 || i == 74 || i == 76 || (i >= 79 && i <= 83); }

VelkTables build_reference()
{
    VelkTables t{};
    // Gives every row its path and kind and marks the rest unknown; the known values below
    // overwrite that, so they have to come after the loop.
    for (uint32_t i = 0; i < k_velk_file_count; i++) {
        t.VELKFiles[i] = {k_paths[i], U, 0, nullptr};
        t.VELKFileContracts[i] = {U, U, U, non_archive(i) ? 0u : 1u};
    }
    // A known size goes into both tables. 8192 bytes are 4 sectors, which agrees with row 1
    // starting at sector 28 + 4 = 32.
    t.VELKFiles[0].size = t.VELKFileContracts[0].size = 8192;
    t.VELKFiles[64].size = t.VELKFileContracts[64].size = 100352;
    t.VELKFileContracts[0].sector = 28;
    t.VELKFileContracts[1].sector = 32;
    t.VELKFileContracts[64].sector = 222;
    t.VELKFileContracts[113].sector = 9880;
    // An archive's first word is its member count. Only rows 0 and 64 end with sector, size and
    // first word all set, so velk_contract_known holds for just those two.
    t.VELKFileContracts[0].first_word = 2;
    t.VELKFileContracts[64].first_word = 3;
    t.VELKFileContracts[113].first_word = 9;
    t.loader_sha256 = nullptr;
    return t;
}

// Borrowed, not owned; null selects the reference tables.
const VelkTables* s_installed = nullptr;

} // namespace

// The address is compared with the return address saved on the guest stack. A MIPS jal returns to
// its own address + 8, so the first word of a row is the call itself and the second its delay
// slot.
const VelkCallSite VELKPackedCallers[6] = {
    {0x80012E50, {0x0C004EB6, 0x00003021, 0x0C00531C, 0x00000000, 0x24040041, 0x3C05801F}},
    {0x80012E98, {0x0C004EB6, 0x00003021, 0x0C00531C, 0x00000000, 0x8FBF0010, 0x27BD0018}},
    {0x80012EF8, {0x0C004EB6, 0x00003021, 0x00002021, 0x0C0052A4, 0x00002821, 0x0C004D4C}},
    {0x80012F84, {0x0C004EB6, 0x24050004, 0x0C00531C, 0x00000000, 0x00002821, 0x3C031F80}},
    {0x80013130, {0x0C004EB6, 0x00003021, 0x8204000C, 0x00002821, 0x0C0052A4, 0x2884000D}},
    {0x80013188, {0x0C004EB6, 0x00003021, 0x8204000C, 0x24050001, 0x0C0052A4, 0x2884000D}},
};

const VelkCallSite VELKRawCallers[3] = {
    {0x80012E68, {0x0C004E24, 0x34A53000, 0x0C00531C, 0x00000000, 0x8FBF0010, 0x27BD0018}},
    {0x80015C98, {0x0C004E24, 0x00008821, 0x0C00531C, 0x00000000, 0x24060008, 0x8E040000}},
    {0x8001D31C, {0x0C004E24, 0x34A56000, 0x0C00531C, 0x00000000, 0x0C00878F, 0x00000000}},
};

// One digest covers all four ranges, so changing a bound here needs a new loader_sha256. The
// second range holds both loaders and their callbacks, the third starts at the ready call, the
// fourth at the error reset.
const VelkGuestRange VELKLoaderRanges[4] = {
    {0x80010014, 0x80010024}, {0x80013614, 0x80014DC4}, {0x800E5D40, 0x800E6330}, {0x800EA20C, 0x800EA278}};

const VelkTables& velk_reference_tables()
{
    // Built on the first call and kept, so the returned reference stays valid for the rest of the
    // run.
    static const VelkTables k_reference = build_reference();
    return k_reference;
}

// The choice is made on each call, so an installed table counts from the next call on, while
// references taken earlier still point to the old one.
const VelkTables& velk_tables() { return s_installed ? *s_installed : velk_reference_tables(); }

void velk_install_tables(const VelkTables* tables) { s_installed = tables; }
