// How the mod package operations report a failure: false, with the message in the caller's
// optional error text (a null pointer wants none). Internal to mods/packages/.
#pragma once

#include <string>

namespace CorvaneV4 {

inline bool mod_fail(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace CorvaneV4
