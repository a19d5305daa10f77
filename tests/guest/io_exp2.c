/* Expansion region 2 (0x1F802000-0x1F802FFF) with nothing in it, as a program sees it:
 * every read gives all ones at its width, through either segment, and writes there
 * change nothing. Prints each read. Guest-only (device registers). */
#include "reg_guest.h"

int main(void)
{
    line("word", *(volatile u32*)0x1F802000u);
    line("word last", *(volatile u32*)0x1F802FFCu);
    line("word kseg1", *(volatile u32*)0xBF802040u);
    line("half", *(volatile u16*)0x1F802042u);
    line("byte", *(volatile u8*)0x1F802041u);
    *(volatile u8*)0x1F802041u = 0x5A; /* the POST display's port */
    *(volatile u32*)0x1F802080u = 0;
    line("byte after writes", *(volatile u8*)0x1F802041u);
    line("word after writes", *(volatile u32*)0x1F802080u);
    return 0;
}
