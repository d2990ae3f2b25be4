/*
 * Opens NetCDF files for reading and answers questions about their variables and attributes
 * through the netCDF C library. An InputFile owns the library's id and enters the file's length
 * under it in a map shared by the process. That lets functions that are given only an id compare a
 * variable's declared size with the real length before memory is allocated. The entry must follow
 * the id: it is made after each successful open and removed before each close.
 */
#include "tools/nc2ds/netcdf_input.h"

#include <netcdf.h>

#include <netcdf_mem.h>
#include <sys/stat.h>

#include <map>

#include "tools/common/netcdf/classic_header.h"
#include "tools/common/netcdf/open_untrusted.h"

namespace nc2ds {
namespace {

// The length of each open file, by its netCDF id.
std::map<int, std::uint64_t>& lengths() {
    static std::map<int, std::uint64_t> by_id;
    return by_id;
}

}  // namespace

InputFile::~InputFile() {
    if (id_ < 0) return;
    // The entry goes before the id is closed, because the library may give the same number to a
    // later file, which must not be measured by this one's length.
    lengths().erase(id_);
    nc_close(id_);
}

bool InputFile::open(const std::string& path, std::string& why) {
    // The path is kept for reopen, which has no other way to find the file.
    path_ = path;
    struct stat st {};
    if (!companion::open_untrusted_netcdf(path, id_, why)) return false;
    // When stat fails the length is 0, the same value fits_in_file uses for an id it does not
    // know.
    length_ = ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    lengths()[id_] = length_;
    return true;
}

bool InputFile::reopen(std::string& why) {
    // The old id is given up first, and the new one may differ, so a value taken from id() before
    // this call must not be used after it. The length is the one open() found.
    if (id_ >= 0) {
        lengths().erase(id_);
        nc_close(id_);
    }
    const int status = nc_open(path_.c_str(), NC_NOWRITE, &id_);
    if (status != NC_NOERR) {
        // With -1 the destructor leaves the id alone instead of closing it a second time.
        id_ = -1;
        why = "cannot read " + path_ + ": " + nc_strerror(status);
        return false;
    }
    lengths()[id_] = length_;
    return true;
}

bool fits_in_file(int nc, int var, std::string& why) {
    const auto at = lengths().find(nc);
    return companion::declared_size_fits(nc, var, at == lengths().end() ? 0 : at->second, why);
}

bool InputFile::open_memory(const std::string& name, std::span<const unsigned char> bytes,
                            std::string& why) {
    path_ = name;
    // The library reads from this buffer for as long as the file is open, so the object keeps its
    // own copy. The destructor closes the file in its body, before the members are destroyed.
    memory_.assign(bytes.begin(), bytes.end());
    std::string reason;
    // Only a header found damaged is refused here; any other result goes on to the library, which
    // decides for itself.
    if (companion::check_classic_header(memory_, memory_.size(), reason) ==
        companion::ClassicHeader::damaged) {
        why = name + ": " + reason;
        return false;
    }
    int status = nc_open_mem(name.c_str(), NC_NOWRITE, memory_.size(), memory_.data(), &id_);
    if (status != NC_NOERR) {
        id_ = -1;
        why = "cannot read " + name + ": " + nc_strerror(status);
        return false;
    }
    length_ = memory_.size();
    lengths()[id_] = length_;
    // A failed survey leaves the file open and its length entered; the destructor clears up both.
    if (companion::survey_netcdf(id_, memory_.size(), true, why)) return true;
    why = name + ": " + why;
    return false;
}

std::string variable_name(int nc, int var) {
    char name[NC_MAX_NAME + 1] = "";
    nc_inq_varname(nc, var, name);
    return name;
}

bool variable_shape(int nc, int var, Shape& shape, std::string& why) {
    // Starts from an empty shape, so one object can serve for several variables. After a failure
    // it may hold part of the dimensions and must not be used.
    shape = Shape{};
    int ndims = 0;
    nc_type type = NC_NAT;
    int ids[NC_MAX_VAR_DIMS];
    int status = nc_inq_var(nc, var, nullptr, &type, &ndims, ids, nullptr);
    shape.type = type;
    for (int d = 0; d < ndims && status == NC_NOERR; ++d) {
        char name[NC_MAX_NAME + 1] = "";
        std::size_t length = 0;
        status = nc_inq_dim(nc, ids[d], name, &length);
        shape.dims.push_back(ids[d]);
        shape.names.emplace_back(name);
        shape.lengths.push_back(length);
    }
    if (status != NC_NOERR) why = nc_strerror(status);
    return status == NC_NOERR;
}

std::size_t value_count(const Shape& shape) {
    // Starting from 1 makes a scalar, which has no dimensions, count as one value. A dimension of
    // length 0 makes the whole count 0.
    std::size_t count = 1;
    for (std::size_t n : shape.lengths) count *= n;
    return count;
}

int find_variable(int nc, const std::string& name) {
    int var = -1;
    return nc_inq_varid(nc, name.c_str(), &var) == NC_NOERR ? var : -1;
}

int coordinate_variable(int nc, int dim) {
    char name[NC_MAX_NAME + 1] = "";
    if (nc_inq_dimname(nc, dim, name) != NC_NOERR) return -1;
    const int var = find_variable(nc, name);
    int ndims = 0, ids[NC_MAX_VAR_DIMS];
    if (var < 0 || nc_inq_var(nc, var, nullptr, nullptr, &ndims, ids, nullptr) != NC_NOERR)
        return -1;
    // The count is tested first because a scalar leaves ids unset.
    return ndims == 1 && ids[0] == dim ? var : -1;
}

namespace {

// NULs are removed at the end only, where padding or a counted terminator puts them: " Pa "
// followed by a NUL gives "Pa".
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

std::optional<std::string> text_attribute(int nc, int var, const char* name) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR) return {};
    if (type == NC_STRING) {
        // An array of several strings has no single text and is treated like an absent attribute.
        if (length != 1) return {};
        char* text = nullptr;
        if (nc_get_att_string(nc, var, name, &text) != NC_NOERR) return {};
        // The library allocated the string, so it is copied and then released with the library's
        // own call.
        std::string value = text ? text : "";
        nc_free_string(1, &text);
        return trimmed(value);
    }
    if (type != NC_CHAR) return {};
    // An NC_CHAR attribute carries no terminator, so its length alone sets the size. One of length
    // 0 gives an empty string, not nullopt.
    std::string text(length, '\0');
    if (length != 0 && nc_get_att_text(nc, var, name, text.data()) != NC_NOERR) return {};
    return trimmed(text);
}

std::vector<double> number_attribute(int nc, int var, const char* name) {
    std::vector<double> values;
    std::string why;
    // The reason is dropped, so a text attribute looks like an absent one; callers that must tell
    // them apart use numbers_of.
    return numbers_of(nc, var, name, values, why) ? values : std::vector<double>{};
}

bool numbers_of(int nc, int var, const char* name, std::vector<double>& values, std::string& why) {
    values.clear();
    nc_type type = NC_NAT;
    std::size_t length = 0;
    int status = nc_inq_att(nc, var, name, &type, &length);
    if (status == NC_ENOTATT) return true;
    const std::string what = variable_name(nc, var) + ": attribute " + name;
    // The built-in numeric types end at NC_UINT64; user-defined types have higher numbers.
    if (status == NC_NOERR && (type == NC_CHAR || type == NC_STRING || type > NC_UINT64)) {
        const bool text = type == NC_CHAR || type == NC_STRING;
        why = what + " is " + (text ? "text" : "of a user-defined type") +
              ", not a number as CF has it";
        return false;
    }
    // An attribute that is there but holds nothing is refused, so success with an empty vector
    // means absent and nothing else.
    if (status == NC_NOERR && length != 0) {
        values.resize(length);
        status = nc_get_att_double(nc, var, name, values.data());
    }
    if (status == NC_NOERR && length != 0) return true;
    why = what + (status == NC_NOERR ? " holds no value" : ": " + std::string(nc_strerror(status)));
    values.clear();
    return false;
}

int attribute_type(int nc, int var, const char* name) {
    nc_type type = NC_NAT;
    return nc_inq_atttype(nc, var, name, &type) == NC_NOERR ? type : 0;
}

bool read_doubles(int nc, int var, std::size_t count, std::vector<double>& values,
                  std::string& why) {
    values.clear();
    Shape shape;
    if (!variable_shape(nc, var, shape, why)) return false;
    if (!fits_in_file(nc, var, why)) {
        why = variable_name(nc, var) + " " + why;
        return false;
    }
    // The library writes as many doubles as the variable holds, whatever the buffer's size, so the
    // count must match before the read. The check also comes before the allocation.
    if (value_count(shape) != count) {
        why = variable_name(nc, var) + " holds " + std::to_string(value_count(shape)) +
              (value_count(shape) == 1 ? " value" : " values") + ", not " + std::to_string(count);
        return false;
    }
    values.assign(count, 0.0);
    if (count == 0) return true;
    const int status = nc_get_var_double(nc, var, values.data());
    if (status != NC_NOERR) why = nc_strerror(status);
    return status == NC_NOERR;
}

}  // namespace nc2ds
