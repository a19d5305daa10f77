/* Lists everything the mod provider offers, as the launcher walks it: counts first, then
 * each index into a record it cleared. */
#include "tests/mods/runtime/provider_harness.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Turns a mod provider's function table into a text of lines that a test can compare. The buffer
   is wrapped in a cursor that the helpers append through. Packages come first, each followed by
   its versions and its options, then features, each followed by its options, diagnostics and
   resources. A line's place therefore tells which entry it belongs to. Records are zeroed before
   each getter, so a field the getter leaves alone cannot carry over stack contents. */
typedef struct {
    char* out;
    size_t size;
    size_t used;
} Text;

/* vsnprintf returns the length it wanted, not the length it stored, so the step is cut to the room
   left. With size 10 and used 4, a line of 8 characters stores 5 and the terminator, used becomes
   9, and later calls add nothing. */
static void line(Text* t, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    /* Asks for room for a character beside the terminator; with size 0 it is false and the buffer
       is never touched. */
    if (t->used + 1 < t->size) {
        const int n = vsnprintf(t->out + t->used, t->size - t->used, format, args);
        if (n > 0)
            t->used += (size_t)n < t->size - t->used ? (size_t)n : t->size - t->used - 1;
    }
    va_end(args);
}

/* A null feature selects the package's own getters and the "PO" tag. */
static void options(Text* t, const SkiffLauncherCModProvider* p, const char* package, const char* feature,
                    int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        SkiffLauncherCModOption o;
        memset(&o, 0, sizeof o);
        const int ok = feature ? p->feature_option_get(p->user, package, feature, i, &o)
                               : p->option_get(p->user, package, i, &o);
        if (!ok)
            continue;
        line(t, "%s|%s/%s|%s|%s|%s|%d|%d|%d|%s|%lld..%lld/%lld\n", feature ? "O" : "PO", package,
             feature ? feature : "", o.id, o.value, o.default_value, o.kind, o.disabled, o.choice_count, o.group,
             (long long)o.min, (long long)o.max, (long long)o.step);
        /* Choices are asked for by the option's id, not its index, so the id must have been filled
           in. A "C" line names no feature and belongs to the option line above it. */
        for (int32_t c = 0; c < o.choice_count; c++) {
            SkiffLauncherCModChoice ch;
            memset(&ch, 0, sizeof ch);
            const int got = feature ? p->feature_choice_get(p->user, package, feature, o.id, c, &ch)
                                    : p->choice_get(p->user, package, o.id, c, &ch);
            if (got)
                line(t, "C|%s/%s|%s|%s\n", package, o.id, ch.value, ch.label);
        }
    }
}

size_t provider_harness_dump(const SkiffLauncherCModProvider* p, char* out, size_t size)
{
    Text t = { out, size, 0 };
    if (size)
        out[0] = 0;
    const int32_t packages = p->package_count(p->user);
    for (int32_t i = 0; i < packages; i++) {
        SkiffLauncherCModPackage pk;
        memset(&pk, 0, sizeof pk);
        /* A refused package keeps its index in a placeholder line, while the other lists skip a
           refused entry. */
        if (!p->package_get(p->user, i, &pk)) {
            line(&t, "P|%d|-\n", i);
            continue;
        }
        line(&t, "P|%d|%s|%s|%s|%s|%d|%s|%d|%d|%d\n", i, pk.id, pk.version, pk.name, pk.author,
             pk.author_link_count, pk.author_link_count ? pk.author_links[0].url : "", pk.enabled, pk.option_count,
             pk.removable);
        const int32_t versions = p->version_count(p->user, pk.id);
        for (int32_t v = 0; v < versions; v++) {
            SkiffLauncherCModVersion ver;
            memset(&ver, 0, sizeof ver);
            if (p->version_get(p->user, pk.id, v, &ver))
                line(&t, "V|%s|%s|%d|%d\n", pk.id, ver.version, ver.current, ver.removable);
        }
        options(&t, p, pk.id, NULL, pk.option_count);
    }
    const int32_t features = p->feature_count(p->user);
    for (int32_t i = 0; i < features; i++) {
        SkiffLauncherCModFeature f;
        memset(&f, 0, sizeof f);
        if (!p->feature_get(p->user, i, &f))
            continue;
        line(&t, "F|%d|%s/%s|%s|%s|%s|%d|%d|%d|%s|%d|%d\n", i, f.package_id, f.id, f.name, f.author, f.group,
             f.enabled, f.option_count, f.has_diagnostic, f.diagnostic, f.hidden, f.channel);
        options(&t, p, f.package_id, f.id, f.option_count);
        const int32_t diagnostics = p->diagnostic_count(p->user, f.package_id, f.id);
        for (int32_t d = 0; d < diagnostics; d++) {
            SkiffLauncherCModDiagnostic dg;
            memset(&dg, 0, sizeof dg);
            if (p->diagnostic_get(p->user, f.package_id, f.id, d, &dg))
                line(&t, "D|%s/%s|%d|%s|%s/%s\n", f.package_id, f.id, dg.severity, dg.resource, dg.other_package,
                     dg.other_feature);
        }
        const int32_t resources = p->feature_resource_count(p->user, f.package_id, f.id);
        for (int32_t r = 0; r < resources; r++) {
            SkiffLauncherCModResource rs;
            memset(&rs, 0, sizeof rs);
            /* A path is shown only as the word "path", so the text does not depend on where the
               folder lies. */
            if (p->feature_resource_get(p->user, f.package_id, f.id, r, &rs))
                line(&t, "R|%s/%s|%s|%s|%s|%d|%d|%s\n", f.package_id, f.id, rs.id, rs.status,
                     rs.path[0] ? "path" : "", rs.present, rs.required, rs.format);
        }
    }
    return t.used;
}
