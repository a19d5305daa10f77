// The table of held signals: up to 24 records for each of 8 keys (player ids whose agent
// does not exist yet), kept in arrival order until taken, dropped or expired.
#include "netplay/lib/sknt_ice.h"

#include <cstdlib>
#include <cstring>

namespace {

// An entry is in use exactly while items is non-null, so that is tested before its key.
SkntSigHoldEntry* find(SkntSigHold* hold, const char* key)
{
    // Keys are kept to 63 characters, so a longer one finds its entry by that much.
    size_t n = strnlen(key, sizeof hold->entries[0].key - 1);
    for (SkntSigHoldEntry& e : hold->entries)
        if (e.items && strlen(e.key) == n && memcmp(e.key, key, n) == 0)
            return &e;
    return nullptr;
}

// Zeroing the entry also clears items, which marks the slot free for a later push.
void free_entry(SkntSigHoldEntry* e)
{
    free(e->items);
    memset(e, 0, sizeof *e);
}

} // namespace

// Returns 0 when stored, else -1. Bad arguments are refused without counting; a full table, a
// failed allocation or a full entry adds one to drops.
int sknt_sig_hold_push(SkntSigHold* hold, const char* key, int seat, const SkntIceSignal* signal, uint64_t now_ms)
{
    if (!hold || !key || !key[0] || !signal)
        return -1;
    SkntSigHoldEntry* e = find(hold, key);
    if (!e) {
        for (SkntSigHoldEntry& f : hold->entries)
            if (!f.items) {
                e = &f;
                break;
            }
        if (!e) {
            hold->drops++;
            return -1;
        }
        e->items = static_cast<SkntSigHeld*>(calloc(SKNT_SIG_HOLD_ITEMS, sizeof(SkntSigHeld)));
        // A failed calloc leaves items null, so the slot stays free and nothing needs undoing.
        if (!e->items) {
            hold->drops++;
            return -1;
        }
        size_t n = strnlen(key, sizeof e->key - 1);
        memcpy(e->key, key, n);
        e->key[n] = 0;
        e->count = 0;
        // Set only when the entry is made, so later signals do not extend its life: expiry drops
        // them all together.
        e->created_ms = now_ms;
    }
    if (e->count >= SKNT_SIG_HOLD_ITEMS) {
        hold->drops++;
        return -1;
    }
    e->items[e->count].signal = *signal;
    e->items[e->count].signal.text[SKNT_ICE_TEXT_MAX] = 0;
    e->items[e->count].seat = seat;
    e->count++;
    return 0;
}

int sknt_sig_hold_count(const SkntSigHold* hold, const char* key)
{
    if (!hold || !key || !key[0])
        return 0;
    const SkntSigHoldEntry* e = find(const_cast<SkntSigHold*>(hold), key);
    return e ? e->count : 0;
}

// The pointer leads into the entry's own array, so it is good only until that key is dropped,
// cleared or expired.
const SkntSigHeld* sknt_sig_hold_get(const SkntSigHold* hold, const char* key, int index)
{
    if (!hold || !key || !key[0])
        return nullptr;
    const SkntSigHoldEntry* e = find(const_cast<SkntSigHold*>(hold), key);
    if (!e || index < 0 || index >= e->count)
        return nullptr;
    return &e->items[index];
}

void sknt_sig_hold_drop(SkntSigHold* hold, const char* key)
{
    if (!hold || !key || !key[0])
        return;
    if (SkntSigHoldEntry* e = find(hold, key))
        free_entry(e);
}

void sknt_sig_hold_clear(SkntSigHold* hold)
{
    if (!hold)
        return;
    for (SkntSigHoldEntry& e : hold->entries)
        if (e.items)
            free_entry(&e);
}

void sknt_sig_hold_expire(SkntSigHold* hold, uint64_t now_ms, uint64_t max_age_ms)
{
    if (!hold)
        return;
    // Testing now_ms >= created_ms first keeps the unsigned difference from wrapping when the
    // given time is earlier. An age equal to the limit is kept: with 5000, an age of 5000 stays
    // and 5001 goes.
    for (SkntSigHoldEntry& e : hold->entries)
        if (e.items && now_ms >= e.created_ms && now_ms - e.created_ms > max_age_ms)
            free_entry(&e);
}
