/*
 * Works out from the list of grid records which variables, axes and time steps the NetCDF file
 * needs and which slot a record fills. The passes run in a fixed order: gathering makes the
 * variables and steps, sharing axes needs the complete level lists, naming has to avoid the axis
 * names, and placing uses the variable names in its warnings. Layout is their shared state.
 * Records, variables, grids and axes refer to one another by index, so these lists must not be
 * reordered afterwards.
 */
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "dataset/label.h"
#include "tools/ds2nc/layout.h"

namespace label_word = toolkit::label_word;

namespace ds2nc {
namespace {

using companion::GridEntry;

// Makes one variable per distinct name word, in order of first appearance. It stops at the first
// record whose size differs from that of its variable, leaving the layout partly filled.
bool gather_variables(const companion::DatasetEntries& list, Layout& layout, std::string& why) {
    std::map<std::int64_t, std::size_t> by_name;
    for (std::size_t r = 0; r < list.grids.size(); ++r) {
        const GridEntry& e = list.grids[r];
        // The value offered is the index the next variable would get. For a name already known,
        // try_emplace ignores it and returns the entry with the existing index.
        const auto [at, added] =
            by_name.try_emplace(e.label[label_word::name], layout.variables.size());
        if (added) {
            Variable v;
            v.name_word = e.label[label_word::name];
            layout.variables.push_back(v);
        }
        // The reference is taken after the push_back above, which may have moved the elements.
        Variable& v = layout.variables[at->second];
        if (!v.records.empty()) {
            const GridEntry& first = list.grids[v.records.front()];
            if (first.label[label_word::dim1] != e.label[label_word::dim1] ||
                first.label[label_word::dim2] != e.label[label_word::dim2]) {
                why = "the records of " + companion::word_text(v.name_word) +
                      " differ in size: " + companion::entry_name(first) + " and " +
                      companion::entry_name(e);
                return false;
            }
        }
        v.records.push_back(r);
        // Levels keep the order of first appearance and are not sorted: 850, 500, 850 gives {850,
        // 500}.
        if (std::find(v.levels.begin(), v.levels.end(), e.label[label_word::level]) ==
            v.levels.end())
            v.levels.push_back(e.label[label_word::level]);
        layout.steps.push_back(e.label[label_word::nstep]);
    }
    // unique drops only neighbouring duplicates, so the sort must come first. Steps 12, 6, 12
    // become 6, 12. place_records also needs the ascending order for its binary search.
    std::sort(layout.steps.begin(), layout.steps.end());
    layout.steps.erase(std::unique(layout.steps.begin(), layout.steps.end()), layout.steps.end());
    return true;
}

// The first name stays bare and the second gets 2: "lon" for n = 0, "lon_2" for n = 1.
std::string numbered(const std::string& base, std::size_t n) {
    return n == 0 ? base : base + "_" + std::to_string(n + 1);
}

// One pair of lat/lon dimensions per grid size, one level axis per list.
void share_axes(const companion::DatasetEntries& list, Layout& layout) {
    for (Variable& v : layout.variables) {
        // The first record speaks for the whole variable, because gather_variables has refused
        // differing sizes and a variable has at least one record.
        const GridEntry& e = list.grids[v.records.front()];
        auto g = std::find_if(layout.grids.begin(), layout.grids.end(), [&](const GridShape& s) {
            return s.dim1 == e.label[label_word::dim1] && s.dim2 == e.label[label_word::dim2];
        });
        if (g == layout.grids.end()) {
            const std::size_t n = layout.grids.size();
            layout.grids.push_back({e.label[label_word::dim1], e.label[label_word::dim2],
                                    numbered("lon", n), numbered("lat", n), numbered("gw", n)});
            // push_back may have invalidated the iterator, so it is taken again from the new end.
            g = layout.grids.end() - 1;
        }
        v.grid = static_cast<std::size_t>(g - layout.grids.begin());
        // A variable with one level gets no level axis; its code is kept in v.level instead.
        if (v.levels.size() == 1) {
            v.level = v.levels.front();
            continue;
        }
        // The lists must agree in order too, so {500, 850} and {850, 500} get separate axes.
        auto a = std::find_if(layout.axes.begin(), layout.axes.end(),
                              [&](const LevelAxis& x) { return x.codes == v.levels; });
        if (a == layout.axes.end()) {
            const std::string name = numbered("lev", layout.axes.size());
            layout.axes.push_back({v.levels, name, name + "_code"});
            a = layout.axes.end() - 1;
        }
        v.axis = a - layout.axes.begin();
    }
}

// Variable names after the coordinates', made unique by a number.
void name_variables(Layout& layout) {
    std::set<std::string> taken = {"time"};
    for (const GridShape& g : layout.grids) taken.insert({g.lon, g.lat, g.weights});
    for (const LevelAxis& a : layout.axes) taken.insert({a.name, a.code_name});
    for (Variable& v : layout.variables) {
        const std::string base = variable_name(v.name_word);
        std::string name = base;
        // The suffix goes on the base name and not on the last attempt, giving "x_2", then "x_3".
        for (std::size_t n = 1; taken.count(name) != 0; ++n) name = numbered(base, n);
        taken.insert(name);
        v.name = name;
    }
}

// Appends one slot per record, repeated ones included, so that slots[r] describes list.grids[r];
// write_records depends on this pairing.
void place_records(const companion::DatasetEntries& list, Layout& layout) {
    std::map<std::size_t, std::size_t> by_record;
    for (std::size_t i = 0; i < layout.variables.size(); ++i)
        for (std::size_t r : layout.variables[i].records) by_record[r] = i;
    std::set<std::tuple<std::size_t, std::size_t, std::size_t>> filled;
    std::vector<std::size_t> kept(layout.variables.size(), 0);
    for (std::size_t r = 0; r < list.grids.size(); ++r) {
        const GridEntry& e = list.grids[r];
        Slot s;
        s.variable = by_record[r];
        const Variable& v = layout.variables[s.variable];
        // The search finds an exact match, since the step of this very record was gathered before.
        s.time = static_cast<std::size_t>(
            std::lower_bound(layout.steps.begin(), layout.steps.end(), e.label[label_word::nstep]) -
            layout.steps.begin());
        s.level = static_cast<std::size_t>(
            std::find(v.levels.begin(), v.levels.end(), e.label[label_word::level]) -
            v.levels.begin());
        // insert reports false when the place is already taken, so the first record in list order
        // wins.
        s.kept = filled.insert({s.variable, s.time, s.level}).second;
        if (s.kept)
            ++kept[s.variable];
        else
            layout.warnings.push_back(companion::entry_name(e) + " repeats step " +
                                      std::to_string(e.label[label_word::nstep]) + " and level " +
                                      std::to_string(e.label[label_word::level]) + " of " + v.name +
                                      "; the first such record is written");
        layout.slots.push_back(s);
    }
    for (std::size_t i = 0; i < layout.variables.size(); ++i) {
        Variable& v = layout.variables[i];
        // Counting kept records stops duplicates from hiding a hole: 4 steps and 5 levels need 20
        // places, and 20 records with one repeat fill 19.
        v.gaps = kept[i] < layout.steps.size() * v.levels.size();
    }
}

}  // namespace

bool plan_layout(const companion::DatasetEntries& list, Layout& layout, std::string& why) {
    layout = Layout{};
    if (!gather_variables(list, layout, why)) return false;
    share_axes(list, layout);
    name_variables(layout);
    place_records(list, layout);
    return true;
}

}  // namespace ds2nc
