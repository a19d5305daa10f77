// What both renderers of the in-game menu show of an item's value. Internal to the menu.
#pragma once

#include "launcher/ui/ingame/runtime_ui.h"

// The label of a choice item's value v: the label whose choice value is v when the item has
// values, else the label at v - min; null without labels or when no label fits.
const char* rui_choice_label(const SkiffRuntimeUiItem* item, int32_t v);
// The value text of a toggle ("On", "Off"), a choice with labels (its label) or a number ("%d");
// `missing` when the value cannot be read or a choice has no label for it.
void rui_value_text(const SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item, const char* missing, char* out,
                    size_t capacity);
