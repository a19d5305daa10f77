// Whether the loader may run a module's code: the module and its manifest must be regular
// files of this user that group and others cannot write, in folders that group and others
// cannot write from the cache root down to the module (another user could otherwise swap
// what is about to run). The ABI preflight, lazy and BIOS-resident loads and the commit of
// published modules ask first; a refusal records a last message and leaves the files alone.
#pragma once

// root: the cache root the module sits below (null or a path not above the module: only
// the module's own folder is checked). 1 trusted; 0 refused, with the reason recorded.
int overlay_module_trusted(const char* module_path, const char* root);
// The same test recording nothing (a background thread that must leave the last message alone).
int overlay_module_trusted_quietly(const char* module_path, const char* root);
