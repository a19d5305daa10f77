// What both renderers of the in-game menu show of an item's value. Internal to the menu.
#pragma once

#include "launcher/ui/ingame/runtime_ui.h"

// The label of a choice item's value v: the label whose choice value is v when the item has
// values, else the label at v - min; null without labels or when no label fits.
const char* rui_choice_label(const SkiffRuntimeUiItem* item, int32_t v);
