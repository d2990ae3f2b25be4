// A NetCDF file opened for reading, and what nc2ds asks of its variables:
// names, dimensions and attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nc2ds {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the file read-only, as a file nobody vouches for
    // (tools/common/netcdf/open_untrusted.h): a damaged or hostile file is
    // refused with the reason, naming the file.
    bool open(const std::string& path, std::string& why);
    // Opens the file this one holds once more, with descriptors of its own
    // (in a child process that converts from it): a file open() has
    // surveyed, so the library opens it without a child of its own.
    bool reopen(std::string& why);
    // Opens a file held in memory (nc_open_mem), for the fuzz target: the
    // same checks but in this process; `name` names it in messages.
    bool open_memory(const std::string& name, std::span<const unsigned char> bytes,
                     std::string& why);
    int id() const { return id_; }
    std::uint64_t length() const { return length_; }
    const std::string& path() const { return path_; }

private:
    int id_ = -1;
    std::string path_;
    std::uint64_t length_ = 0;
    std::vector<unsigned char> memory_;  // the bytes of a file opened in memory
};

// One variable's shape: its dimensions' ids, names and lengths.
struct Shape {
    std::vector<int> dims;
    std::vector<std::string> names;
    std::vector<std::size_t> lengths;
    int type = 0;  // the netCDF type
};

std::string variable_name(int nc, int var);
bool variable_shape(int nc, int var, Shape& shape, std::string& why);
// The number of values of a shape (the product of its lengths).
std::size_t value_count(const Shape& shape);
// The variable of this name, or -1.
int find_variable(int nc, const std::string& name);
// The coordinate variable of a dimension: a variable of the dimension's name
// over that dimension alone; -1 when there is none.
int coordinate_variable(int nc, int dim);

// A text attribute (NC_CHAR, or one NC_STRING), blanks and NULs around it
// removed; nullopt when absent or not text.
std::optional<std::string> text_attribute(int nc, int var, const char* name);
// A numeric attribute's values as doubles; empty when absent or not numeric.
std::vector<double> number_attribute(int nc, int var, const char* name);
// A numeric attribute's values, empty when absent; false with the reason
// ("VAR: attribute A is text, not a number") when it is text or cannot be
// read, so that a value meant to change the values is never passed over.
bool numbers_of(int nc, int var, const char* name, std::vector<double>& values, std::string& why);
// The netCDF type of an attribute, or 0 when absent.
int attribute_type(int nc, int var, const char* name);

// Whether a variable's declared size fits the length of its file (see
// declared_size_fits in tools/common/netcdf/open_untrusted.h); read_doubles
// and the readers of whole variables ask before they allocate.
bool fits_in_file(int nc, int var, std::string& why);

// The whole variable as doubles (the library converts); false with the
// netCDF library's reason, or when the variable does not hold exactly
// `count` values or declares more than its file holds.
bool read_doubles(int nc, int var, std::size_t count, std::vector<double>& values,
                  std::string& why);

}  // namespace nc2ds
