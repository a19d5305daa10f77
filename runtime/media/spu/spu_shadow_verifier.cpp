// The shadow mixer's verifier (spu_shadow.h): loudness followers of both mixes, sampled every
// 64 frames into windows of 1,024 entries, judged by level ratio and the best envelope
// correlation over small lags; a steady level offset is calibrated away first. It owns only
// the ShadowVerifier it is handed; the shadow mixer holds the one in use.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/media/spu/spu_shadow.h"

namespace {

constexpr u32 k_decimation = 64;
constexpr u32 k_max_lag = 56;
constexpr u32 k_max_good_required = 16;
constexpr double k_entries = SPU_SHADOW_HISTORY;

// Pearson correlation of canonical entries k_max_lag.. against shadow entries lag earlier,
// averaged over the channels where both sides vary; false when neither does.
bool lag_correlation(const ShadowVerifier* v, u32 lag, double* out)
{
    const u32 n = SPU_SHADOW_HISTORY - k_max_lag;
    double sum = 0.0;
    int used = 0;
    for (int ch = 0; ch < 2; ch++) {
        double mc = 0.0, ms = 0.0;
        for (u32 k = 0; k < n; k++) {
            mc += v->canon_hist[k_max_lag + k][ch];
            ms += v->shadow_hist[k_max_lag - lag + k][ch];
        }
        mc /= n;
        ms /= n;
        double cc = 0.0, ss = 0.0, cs = 0.0;
        for (u32 k = 0; k < n; k++) {
            const double c = v->canon_hist[k_max_lag + k][ch] - mc;
            const double s = v->shadow_hist[k_max_lag - lag + k][ch] - ms;
            cc += c * c;
            ss += s * s;
            cs += c * s;
        }
        if (cc > 1e-12 && ss > 1e-12) {
            sum += cs / std::sqrt(cc * ss);
            used++;
        }
    }
    if (!used)
        return false;
    *out = sum / used;
    return true;
}

double window_correlation(const ShadowVerifier* v)
{
    double mean[2] = {0.0, 0.0};
    for (u32 k = 0; k < SPU_SHADOW_HISTORY; k++)
        for (int ch = 0; ch < 2; ch++)
            mean[ch] += v->canon_hist[k][ch];
    double var = 0.0;
    for (u32 k = 0; k < SPU_SHADOW_HISTORY; k++)
        for (int ch = 0; ch < 2; ch++) {
            const double d = v->canon_hist[k][ch] - mean[ch] / k_entries;
            var += d * d;
        }
    if (var / k_entries <= 1e-10)
        return 1.0; // a steady level: nothing to line up
    bool any = false;
    double best = 0.0;
    for (u32 lag = 0; lag <= k_max_lag; lag += 2) {
        double c;
        if (!lag_correlation(v, lag, &c))
            continue;
        if (!any || c > best)
            best = c;
        any = true;
    }
    return any ? best : 0.0;
}

// A window with a steady level offset feeds the calibration instead of a decision; true when
// it was taken for it.
bool calibrate(ShadowVerifier* v, double corr, double ratio)
{
    if (v->calibrated || corr < 0.7 || ratio < 0.2 || ratio > 5.0 || (ratio >= 0.85 && ratio <= 1.15) ||
        v->cal_count >= 6)
        return false;
    v->cal_ratio[v->cal_count % 3] = (float)ratio;
    v->cal_count++;
    if (v->cal_count >= 3) {
        const double m = (v->cal_ratio[0] + v->cal_ratio[1] + v->cal_ratio[2]) / 3.0;
        bool close = true;
        for (float r : v->cal_ratio)
            close = close && std::fabs(r - m) <= 0.1 * m;
        if (close) {
            const double scale = v->level_scale / m;
            v->level_scale = (float)(scale < 0.25 ? 0.25 : scale > 4.0 ? 4.0 : scale);
            v->calibrated = 1;
            v->strikes = 0;
        }
    }
    return true;
}

int evaluate_window(ShadowVerifier* v)
{
    double c[2] = {0.0, 0.0}, s[2] = {0.0, 0.0};
    for (u32 k = 0; k < SPU_SHADOW_HISTORY; k++)
        for (int ch = 0; ch < 2; ch++) {
            c[ch] += v->canon_hist[k][ch];
            s[ch] += v->shadow_hist[k][ch];
        }
    const double mc = (c[0] + c[1]) / 2.0 / k_entries;
    if (mc < 0.002)
        return 0; // quiet: undecided
    const double ratio = (s[0] + s[1]) / 2.0 / k_entries / mc;
    const double corr = window_correlation(v);
    v->last_correlation = (float)corr;
    v->last_ratio = (float)ratio;
    if (calibrate(v, corr, ratio))
        return 0;
    const bool level_good = ratio >= 0.55 && ratio <= 1.6;
    const bool good = corr >= 0.5 && level_good;
    if (v->trusted) {
        if (good) {
            if (v->strikes)
                v->strikes--;
        } else if (++v->strikes >= 3) {
            std::snprintf(v->reason, sizeof v->reason,
                          "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
                          corr, ratio);
            v->trusted = 0;
            v->good_in_row = 0;
            v->strikes = 0;
            v->good_required = v->good_required * 2 > k_max_good_required ? k_max_good_required : v->good_required * 2;
            v->degradations++;
        }
    } else if (good) {
        if (++v->good_in_row >= v->good_required) {
            v->trusted = 1;
            v->strikes = 0;
        }
    } else {
        v->good_in_row = 0;
    }
    v->mismatch = corr < 0.5 && level_good;
    return good ? 1 : 2;
}

} // namespace

void shadow_verifier_init(ShadowVerifier* v)
{
    std::memset(v, 0, sizeof *v);
    v->level_scale = 1.0f;
    v->good_required = 1;
}

int shadow_verifier_judge(ShadowVerifier* v, float canon_l, float canon_r, float shadow_l, float shadow_r)
{
    const float x[4] = {canon_l, canon_r, shadow_l, shadow_r};
    for (int k = 0; k < 4; k++)
        v->level[k] += (std::fabs(x[k]) - v->level[k]) * 0.0075f;
    if (++v->decimation < k_decimation)
        return 0;
    v->decimation = 0;
    v->canon_hist[v->hist_count][0] = v->level[0];
    v->canon_hist[v->hist_count][1] = v->level[1];
    v->shadow_hist[v->hist_count][0] = v->level[2];
    v->shadow_hist[v->hist_count][1] = v->level[3];
    if (++v->hist_count < SPU_SHADOW_HISTORY)
        return 0;
    v->hist_count = 0;
    return evaluate_window(v);
}
