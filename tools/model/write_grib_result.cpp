/*
 * Writes the pressure results as GRIB by reusing the input's surface pressure messages as
 * templates. For each result record the message of the same step is fetched, turned into msl by
 * msl_message, filled with the new values and appended to a temporary file. The file is committed
 * only after the records have been handled and the stream has closed without error.
 */
#include <eccodes.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/output_file.h"
#include "tools/model/result_records.h"
#include "tools/model/run.h"

namespace model {
namespace {

// 24 bits count 16777216 packed values, so a field spanning 10000 Pa cannot have steps finer than
// about 0.0006 Pa.
constexpr long bits_per_value = 24;  // about 0.001 of a pascal over the range of a field

bool set_long(codes_handle* h, const char* key, long value, std::string& why) {
    const int error = codes_set_long(h, key, value);
    if (error != CODES_SUCCESS)
        why = std::string("cannot set ") + key + ": " + codes_get_error_message(error);
    return error == CODES_SUCCESS;
}

// A key that cannot be read counts as 0, so a message without NV is treated as one without
// coefficients.
long long_key(codes_handle* h, const char* key) {
    long value = 0;
    return codes_get_long(h, key, &value) == CODES_SUCCESS ? value : 0;
}

// The surface pressure's message of the step as msl (paramId 151) on the
// surface, its geometry, dates and steps kept.
bool msl_message(codes_handle* h, std::span<const double> values, std::string& why) {
    char level_type[64] = "";
    std::size_t length = sizeof level_type;
    codes_get_string(h, "typeOfLevel", level_type, &length);
    if (std::strcmp(level_type, "surface") != 0) {
        // A surface field has no hybrid coefficients; GRIB 1 keeps them in
        // its grid section, where ecCodes cannot take them out.
        if (long_key(h, "edition") == 2 && long_key(h, "NV") != 0 && !set_long(h, "NV", 0, why))
            return false;
        std::size_t n = std::strlen("surface");
        const int error = codes_set_string(h, "typeOfLevel", "surface", &n);
        if (error != CODES_SUCCESS) {
            why = std::string("cannot set typeOfLevel: ") + codes_get_error_message(error);
            return false;
        }
    }
    // msl is a parameter of the mean sea level in GRIB 2: paramId sets its level type too.
    if (!set_long(h, "paramId", 151, why) || !set_long(h, "level", 0, why) ||
        !set_long(h, "bitsPerValue", bits_per_value, why))
        return false;
    // The key is read back because the message must really carry 151 before it gets the new
    // values, whatever the call that set it returned.
    if (long_key(h, "paramId") != 151) {
        why = "ecCodes does not take paramId 151 for this message";
        return false;
    }
    // The values go in after bitsPerValue, so that they are packed with that precision.
    const int error = codes_set_double_array(h, "values", values.data(), values.size());
    if (error != CODES_SUCCESS)
        why = std::string("cannot set the values: ") + codes_get_error_message(error);
    return error == CODES_SUCCESS;
}

}  // namespace

bool write_grib_result(const Inputs& in, const Options& o, const ResultSource& pmsl,
                       Progress& progress, std::string& why) {
    // This is tested before the output is reserved, so a refused input leaves nothing behind.
    if (in.lnsp.origin != Origin::grib) {
        why = o.output +
              ": GRIB output takes its geometry, dates and steps from GRIB surface pressure "
              "messages, and " +
              in.lnsp.what + " is NetCDF";
        return false;
    }
    companion::OutputFile out;
    if (!out.reserve(o.output, "kelmar-model", why)) return false;
    std::FILE* file = std::fopen(out.temporary().c_str(), "wb");
    if (file == nullptr) {
        why = "cannot write " + o.output + ": " + std::strerror(errno);
        return false;
    }
    const std::size_t steps = in.ta.steps();
    bool ok = each_result(
        pmsl, in.ta.points(),
        [&](std::int64_t step, std::span<const double> v, std::string& w) {
            // The range is tested before step - 1 is used as an unsigned index, where step 0 would
            // wrap to a huge number.
            if (step < 1 || static_cast<std::size_t>(step) > steps) {
                w = pmsl.path + ": a record of step " + std::to_string(step);
                return false;
            }
            // The handle belongs to this callback, which deletes it below on success and on
            // failure alike. Record step 1 takes message 0.
            codes_handle* h = in.lnsp.message(static_cast<std::size_t>(step - 1), w);
            const void* bytes = nullptr;
            std::size_t size = 0;
            // bytes points into memory owned by the handle, so fwrite has to come before
            // codes_handle_delete. The chain stops at the first failure.
            bool written = h != nullptr && msl_message(h, v, w) &&
                           codes_get_message(h, &bytes, &size) == CODES_SUCCESS &&
                           std::fwrite(bytes, 1, size, file) == size;
            // A reason already given by msl_message is kept; this text is for a failure that left
            // w empty.
            if (h != nullptr && !written && w.empty())
                w = "cannot write " + o.output + ": " + std::strerror(errno);
            if (h != nullptr) codes_handle_delete(h);
            progress.show("writing", static_cast<std::size_t>(step), steps);
            return written;
        },
        why);
    // fclose flushes what stdio still buffers, so a full disk may show up only here. It runs after
    // a failure too, but then the earlier reason stands.
    if (std::fclose(file) != 0 && ok) {
        why = "cannot write " + o.output + ": " + std::strerror(errno);
        ok = false;
    }
    return ok && out.commit(why);
}

}  // namespace model
