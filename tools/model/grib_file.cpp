/*
 * Indexes a GRIB file once and decodes its messages again on demand. open walks through the file
 * and keeps only the keys of each message with its byte offset; handle seeks back to an offset and
 * values decodes what is there. The FILE stays open in between and its position is shared, so
 * calls on one GribFile must not overlap.
 */
#include "tools/model/grib_file.h"

#include <eccodes.h>

#include <cerrno>
#include <cstring>

#include "tools/common/time_options.h"
#include "tools/nc2ds/cf_time.h"

namespace model {
namespace {

// A key that is absent, or too long for the buffer, reads as an empty string; such a message then
// matches none of the level or grid types that are looked for.
std::string text_key(codes_handle* h, const char* key) {
    char text[256] = "";
    std::size_t length = sizeof text;
    if (codes_get_string(h, key, text, &length) != CODES_SUCCESS) return "";
    return text;
}

// A key that cannot be read gives 0. set_grid relies on this, as it tests Ni and Nj for being
// above 0.
long long_key(codes_handle* h, const char* key) {
    long value = 0;
    return codes_get_long(h, key, &value) == CODES_SUCCESS ? value : 0;
}

// validityDate (YYYYMMDD) and validityTime (HHMM) in seconds on the
// standard calendar's scale.
double validity_seconds(codes_handle* h) {
    const long date = long_key(h, "validityDate"), time = long_key(h, "validityTime");
    companion::Date d;
    d.year = static_cast<int>(date / 10000);
    d.month = static_cast<int>(date / 100 % 100);
    d.day = static_cast<int>(date % 100);
    d.hour = static_cast<int>(time / 100);
    d.minute = static_cast<int>(time % 100);
    double seconds = 0.0;
    nc2ds::date_seconds("standard", d, seconds);
    return seconds;
}

GribMessage keys_of(codes_handle* h) {
    GribMessage m;
    m.offset = long_key(h, "offset");
    m.edition = long_key(h, "edition");
    m.param = long_key(h, "paramId");
    m.level = long_key(h, "level");
    m.level_type = text_key(h, "typeOfLevel");
    m.grid_type = text_key(h, "gridType");
    m.ni = long_key(h, "Ni");
    m.nj = long_key(h, "Nj");
    m.points = static_cast<std::size_t>(long_key(h, "numberOfPoints"));
    // A spectral message has coefficients and no grid points, so the length of its values stands
    // in for the number of points.
    if (m.grid_type == "sh") {
        std::size_t n = 0;
        codes_get_size(h, "values", &n);
        m.points = n;
    }
    m.valid = validity_seconds(h);
    // A message without pv keeps an empty list, which level_code reports if the message is a
    // temperature.
    std::size_t pv = 0;
    if (codes_get_size(h, "pv", &pv) == CODES_SUCCESS && pv > 0) {
        m.pv.resize(pv);
        if (codes_get_double_array(h, "pv", m.pv.data(), &pv) != CODES_SUCCESS) m.pv.clear();
        m.pv.resize(pv);
    }
    return m;
}

}  // namespace

GribFile::~GribFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool GribFile::open(const std::string& path, std::string& why) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        why = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    for (;;) {
        int error = 0;
        codes_handle* h = codes_handle_new_from_file(nullptr, file_, PRODUCT_GRIB, &error);
        if (h == nullptr) {
            // A null handle without an error is the end of the file; with an error it is a message
            // that cannot be read. messages_.size() is the index of that message, so after two
            // good ones the reason names message 3.
            if (error == CODES_SUCCESS) break;
            why = where(messages_.size()) +
                  ": not a GRIB message ecCodes can read: " + codes_get_error_message(error);
            return false;
        }
        messages_.push_back(keys_of(h));
        // Only the keys are kept, so the memory used does not grow with the fields in the file.
        codes_handle_delete(h);
    }
    if (messages_.empty()) {
        why = path + ": holds no GRIB message";
        return false;
    }
    return true;
}

// Gives a new FILE with a position of its own. The index made by open is kept, so the path must
// still lead to the same bytes.
bool GribFile::reopen(std::string& why) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::fopen(path_.c_str(), "rb");
    if (file_ == nullptr) why = "cannot read " + path_ + ": " + std::strerror(errno);
    return file_ != nullptr;
}

std::string GribFile::where(std::size_t message) const {
    return path_ + ": message " + std::to_string(message + 1);
}

// The caller deletes the handle. `message` has to be an index below messages_.size(), as it is not
// checked.
codes_handle* GribFile::handle(std::size_t message, std::string& why) {
    int error = 0;
    codes_handle* h = nullptr;
    if (::fseeko(file_, static_cast<off_t>(messages_[message].offset), SEEK_SET) == 0)
        h = codes_handle_new_from_file(nullptr, file_, PRODUCT_GRIB, &error);
    if (h == nullptr)
        why = where(message) + ": cannot be read again: " +
              (error != 0 ? codes_get_error_message(error) : std::strerror(errno));
    return h;
}

bool GribFile::values(std::size_t message, std::span<double> values, std::string& why) {
    codes_handle* h = handle(message, why);
    if (h == nullptr) return false;
    std::size_t n = 0;
    long missing = 0;
    int error = codes_get_size(h, "values", &n);
    // The size is compared before decoding, because the span belongs to the caller and has to
    // match the message exactly.
    if (error == CODES_SUCCESS && n != values.size()) {
        why = where(message) + ": holds " + std::to_string(n) + " values, not " +
              std::to_string(values.size());
        codes_handle_delete(h);
        return false;
    }
    if (error == CODES_SUCCESS) error = codes_get_double_array(h, "values", values.data(), &n);
    if (error == CODES_SUCCESS) codes_get_long(h, "numberOfMissing", &missing);
    // Deleted here, ahead of the two checks below, so that neither of them has to do it.
    codes_handle_delete(h);
    if (error != CODES_SUCCESS) {
        why = where(message) + ": its values cannot be decoded: " + codes_get_error_message(error);
        return false;
    }
    // Points masked by the bitmap decode to a filler number that would pass for data, so a single
    // one refuses the whole message.
    if (missing != 0) {
        why = where(message) + ": " + std::to_string(missing) +
              (missing == 1 ? " missing value" : " missing values") +
              " (bitmap); kelmar needs a value at every point";
        return false;
    }
    return true;
}

bool looks_like_grib(const std::string& head) { return head.starts_with("GRIB"); }

// The signatures are those of the classic, 64-bit offset and 64-bit data formats, and of HDF5, on
// which NetCDF-4 is built. Another kind of HDF5 file passes here too and is left to the NetCDF
// open.
bool looks_like_netcdf(const std::string& head) {
    return head.starts_with("CDF\x01") || head.starts_with("CDF\x02") ||
           head.starts_with("CDF\x05") || head.starts_with("\x89HDF\r\n\x1a\n");
}

}  // namespace model
