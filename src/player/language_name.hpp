#pragma once

// English names for the language codes that containers put on tracks.

#include <string>
#include <string_view>

namespace slx {

// The English name of a two- or three-letter language code, a region or
// other subtags after "-" or "_" allowed ("pt-BR"); a code it does not know
// comes back unchanged, in its own case.
std::string language_name(std::string_view code);

}  // namespace slx
