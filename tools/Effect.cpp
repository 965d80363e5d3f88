/*
 * Maps what a user types for a parameter onto the plugin's own parameter list, and names
 * parameters and their types for the tool's output. Resolve first tries the key as an index.
 * Otherwise it compares it as a name, ignoring case and outer blanks, after an alias lookup. On
 * failure it throws a UsageError that lists every name, with a suggestion when one is close.
 */
#include "tools/Effect.h"

#include <cctype>

#include "host/HostError.h"
#include "tools/NearestName.h"
#include "tools/UsageError.h"

namespace frayline {
namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Other names users type for a parameter, lower case: the English spelling
// of the plugin's own name.
struct Alias {
    const char* typed;
    const char* name;
};
constexpr Alias Aliases[] = {
    {"frequency", "frequence"},
};

}  // namespace

uint32_t Effect::Resolve(const std::string& key) const
{
    const std::string wanted = Trim(key);
    const bool isIndex =
        !wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos;
    if (isIndex) {
        // More than nine digits counts as out of range without calling stoul, so the conversion
        // cannot overflow; "0012" is index 12.
        const unsigned long index = wanted.size() > 9 ? ~0ul : std::stoul(wanted);
        if (index < Parameters().size())
            return uint32_t(index);
    } else {
        std::string lower = Lower(wanted);
        for (const Alias& alias : Aliases)
            if (lower == alias.typed)
                lower = alias.name;
        for (const Parameter& parameter : Parameters())
            if (Lower(Trim(parameter.name)) == lower)
                return parameter.index;
    }

    std::string names;
    std::vector<std::string> candidates;
    for (const Parameter& parameter : Parameters()) {
        names += (names.empty() ? "" : ", ") + Trim(parameter.name);
        candidates.push_back(Trim(parameter.name));
    }
    // A missed index gets no name suggestion; the index range is added to the message whenever
    // there are parameters.
    const std::string nearest = isIndex ? "" : NearestName(wanted, candidates);
    const std::string guess = nearest.empty() ? "" : " (did you mean '" + nearest + "'?)";
    const std::string indices =
        Parameters().empty()
            ? ""
            : " (or an index, 0 to " + std::to_string(Parameters().size() - 1) + ")";
    throw UsageError("unknown parameter '" + key + "'" + guess + "; the parameters are: " + names +
                     indices);
}

std::string Effect::DisplayName(uint32_t index) const
{
    // An index beyond the list shows as its number.
    return index < Parameters().size() ? Trim(Parameters()[index].name) : std::to_string(index);
}

const char* Effect::TypeName(uint32_t type)
{
    // Maps the FF_TYPE parameter type constants to words for --list; any type not named here shows
    // as "other".
    switch (type) {
    case FF_TYPE_BOOLEAN:
        return "boolean";
    case FF_TYPE_STANDARD:
        return "standard";
    case FF_TYPE_TEXT:
        return "text";
    default:
        return "other";
    }
}

}  // namespace frayline
