// One hexadecimal digit's value, for the readers of hex fields in manifests, settings and
// package files.
#pragma once

// 0..15 for a digit of either case, else -1.
inline constexpr int psx_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
