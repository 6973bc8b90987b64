/*
 * Finds fallback faces among the installed fonts. On the first call to load, a database is built
 * from fontconfig's listing, with the font files under the extra folders added, and each face
 * keeps its families, style, file, face index and a reference to fontconfig's character set. The
 * faces become an ordered list of candidates: first the regular faces of the locale's preferred
 * family and the fixed family list, then up to about 400 other upright faces that are neither bold
 * nor monospaced. load walks the candidates, checks the cached character set, then reads the file
 * and confirms the glyph with fonts::covers. Once miss_limit calls have failed, load answers
 * nothing without searching.
 */
#include "host/fonts/system_fonts.hpp"

#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "core/ascii.hpp"
#include "host/file_read.hpp"

namespace slx {

namespace {

// Size limit passed to file_read::regular_file: 256 << 20 = 268,435,456 bytes.
constexpr size_t max_font_file = size_t(256) << 20;
// The loop below keeps adding while the count is at most 400, so up to 401 faces join in the
// second stage.
constexpr size_t second_stage_cap = 400;

// The order in which named families become candidates, after the locale's preferred family; each
// name takes every regular face listing it.
constexpr std::array<const char*, 19> family_list = {"Noto Sans CJK JP",
                                                     "Noto Sans JP",
                                                     "Noto Sans CJK SC",
                                                     "Noto Sans SC",
                                                     "Source Han Sans",
                                                     "Yu Gothic UI",
                                                     "Meiryo UI",
                                                     "Microsoft YaHei UI",
                                                     "Malgun Gothic",
                                                     "Noto Sans CJK KR",
                                                     "Noto Sans CJK TC",
                                                     "Noto Sans",
                                                     "Segoe UI",
                                                     "Segoe UI Symbol",
                                                     "DejaVu Sans",
                                                     "Droid Sans Fallback",
                                                     "WenQuanYi Micro Hei",
                                                     "Arial Unicode MS",
                                                     "Arial"};

// Needs a dot followed by exactly three characters, compared in lower case: "empty.TTF" passes,
// while "a.woff" and "ttf" fail.
bool font_file_name(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.size() - dot != 4) return false;
    const std::string ext = ascii::lower(std::string_view(path).substr(dot + 1));
    return ext == "ttf" || ext == "ttc" || ext == "otf" || ext == "otc";
}

// Adds every regular font file below `folder`, links followed. Folders are
// visited once by device and inode, so link loops end; FIFOs and other
// special files are never opened (fontconfig would block on a FIFO).
void add_folder(FcConfig* config, const std::string& folder, std::set<std::pair<dev_t, ino_t>>& seen) {
    struct stat st {};
    // stat follows links, so a linked folder is known by its target's device and inode; a failed
    // insert means it was already visited, which also stops a folder listed twice.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !seen.insert({st.st_dev, st.st_ino}).second) return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // Sorting gives a fixed order of adding, whatever order readdir returns.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + (folder.ends_with('/') ? "" : "/") + name;
        // stat rather than lstat, so links to files are followed and broken links are skipped.
        if (::stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            add_folder(config, path, seen);
        } else if (S_ISREG(st.st_mode) && font_file_name(path)) {
            FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()));
        }
    }
}

}  // namespace

// One face from fontconfig's listing; the character set reference is released by ~FontDatabase.
struct SystemFace {
    std::vector<std::string> families;
    int slant = 0;
    double weight = 0;
    int width = 0;
    int spacing = 0;
    std::string file;
    uint32_t index = 0;
    FcCharSet* charset = nullptr;  // a reference of our own

    // Spacing is not part of this test; the second stage of candidates checks it separately.
    bool regular() const { return slant == FC_SLANT_ROMAN && weight == FC_WEIGHT_REGULAR && width == FC_WIDTH_NORMAL; }
};

// Faces in listing order plus the ordered candidate indexes into them; it owns each face's charset
// reference.
struct FontDatabase {
    std::vector<SystemFace> faces;
    std::vector<size_t> candidates;  // indexes into faces

    ~FontDatabase() {
        for (SystemFace& f : faces)
            if (f.charset != nullptr) FcCharSetDestroy(f.charset);
    }
};

namespace {

std::unique_ptr<FontDatabase> build_database(const std::vector<std::string>& extra_folders,
                                             const std::array<std::string, 3>& locale) {
    auto db = std::make_unique<FontDatabase>();
    // If fontconfig cannot load, the empty database makes every load a miss.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return db;
    std::set<std::pair<dev_t, ino_t>> seen;
    // One shared `seen` set, so a folder reached from two extra folders is scanned only once.
    for (const std::string& folder : extra_folders) add_folder(config, folder, seen);

    // An empty pattern lists every font; the object set limits which properties each listed
    // pattern carries.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_SLANT, FC_WEIGHT, FC_WIDTH, FC_SPACING, FC_FILE, FC_INDEX, FC_CHARSET, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        SystemFace face;
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* charset = nullptr;
        // Faces without a file, an index or a character set, or with a negative index, are
        // skipped; a result other than FcResultMatch is non-zero.
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || FcPatternGetInteger(p, FC_INDEX, 0, &index) ||
            FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) != FcResultMatch || index < 0)
            continue;
        face.file = reinterpret_cast<const char*>(file);
        if (!font_file_name(face.file)) continue;
        // Variable-font instances carry their instance number above bit 16.
        if (index > 0xFFFF) continue;
        face.index = uint32_t(index);
        FcChar8* family = nullptr;
        for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &family) == FcResultMatch; ++k)
            face.families.emplace_back(reinterpret_cast<const char*>(family));
        // Weight may be stored as a double or an integer: the double is read first, and an integer
        // value replaces it when present.
        FcPatternGetInteger(p, FC_SLANT, 0, &face.slant);
        FcPatternGetDouble(p, FC_WEIGHT, 0, &face.weight);
        int weight = 0;
        if (FcPatternGetInteger(p, FC_WEIGHT, 0, &weight) == FcResultMatch) face.weight = weight;
        // Preset so that a face without a width value still counts as normal width.
        face.width = FC_WIDTH_NORMAL;
        FcPatternGetInteger(p, FC_WIDTH, 0, &face.width);
        FcPatternGetInteger(p, FC_SPACING, 0, &face.spacing);
        // The copy adds a reference, so the set outlives FcFontSetDestroy below.
        face.charset = FcCharSetCopy(charset);
        db->faces.push_back(std::move(face));
    }
    if (set != nullptr) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // The faces keep only copied strings and their own charset references, so the config can go
    // now.
    FcConfigDestroy(config);

    // Candidates: the regular faces of the families by name, the locale's
    // preferred one first, then other upright faces that are not bold or monospaced.
    std::vector<bool> taken(db->faces.size());
    std::vector<std::string> names;
    // A preferred family that also appears in family_list adds nothing the second time, since its
    // faces are already taken.
    if (std::string preferred = fonts::preferred_family(locale); !preferred.empty()) names.push_back(preferred);
    names.insert(names.end(), family_list.begin(), family_list.end());
    // Names drive the order; within a name, faces follow the listing order. A face with several
    // family names is taken by the first name that matches.
    for (const std::string& name : names)
        for (size_t i = 0; i < db->faces.size(); ++i) {
            const SystemFace& f = db->faces[i];
            if (taken[i] || !f.regular() || std::find(f.families.begin(), f.families.end(), name) == f.families.end())
                continue;
            taken[i] = true;
            db->candidates.push_back(i);
        }
    size_t added = 0;
    for (size_t i = 0; i < db->faces.size() && added <= second_stage_cap; ++i) {
        const SystemFace& f = db->faces[i];
        // Width is not checked here, so condensed or expanded faces may join; any weight above
        // FC_WEIGHT_MEDIUM (100), such as bold (200), never becomes a candidate.
        if (taken[i] || f.slant != FC_SLANT_ROMAN || f.spacing == FC_MONO || f.weight > FC_WEIGHT_MEDIUM) continue;
        taken[i] = true;
        db->candidates.push_back(i);
        ++added;
    }
    return db;
}

}  // namespace

// Only stores its arguments; fontconfig and the folders are first read by load.
SystemFonts::SystemFonts(std::vector<std::string> extra_folders, std::array<std::string, 3> locale)
    : extra_folders_(std::move(extra_folders)), locale_(std::move(locale)) {}

SystemFonts::~SystemFonts() = default;

// Unset variables stay empty strings, which preferred_family skips.
std::unique_ptr<SystemFonts> SystemFonts::from_environment() {
    std::array<std::string, 3> locale;
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (size_t i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i])) locale[i] = v;
    return std::make_unique<SystemFonts>(
        std::vector<std::string>(standard_extra_folders.begin(), standard_extra_folders.end()), std::move(locale));
}

std::optional<FallbackFont> SystemFonts::load(char32_t ch) {
    // Checked before any work, so a loader past its limit reads no font and no file.
    if (misses_ >= miss_limit) return std::nullopt;
    // A failed build still yields a database, empty, so it is not built again.
    if (database_ == nullptr) database_ = build_database(extra_folders_, locale_);
    for (size_t i : database_->candidates) {
        const SystemFace& face = database_->faces[i];
        // fontconfig's cached character set first, without touching the
        // file; then only a matching file is read (never mapped: a file cut
        // short while mapped would kill the program) and checked itself.
        if (!FcCharSetHasChar(face.charset, FcChar32(ch))) continue;
        // A read failure or a failed covers check moves on to the next candidate; only a whole
        // failed call counts as a miss.
        auto bytes = file_read::regular_file(face.file, max_font_file);
        if (!bytes || !fonts::covers(ch, face.index, *bytes)) continue;
        return FallbackFont{std::move(*bytes), face.index, face.file};
    }
    // Never reset: a later success does not give back missed calls.
    ++misses_;
    return std::nullopt;
}

std::vector<std::string> SystemFonts::candidate_families() const {
    std::vector<std::string> out;
    // Empty until the first load has built the database.
    if (database_ == nullptr) return out;
    for (size_t i : database_->candidates)
        out.push_back(database_->faces[i].families.empty() ? "" : database_->faces[i].families.front());
    return out;
}

namespace fonts {

// Only the first non-empty value is looked at: "de_DE.UTF-8" returns "" at once even if LANG names
// Japanese. "zh_tw" and "zh_hk" are checked before "zh", so "zh_t" gives the simplified family.
std::string preferred_family(const std::array<std::string, 3>& locale) {
    for (const std::string& value : locale) {
        if (value.empty()) continue;
        const std::string v = ascii::lower(value);
        if (v.starts_with("ja")) return "Noto Sans CJK JP";
        if (v.starts_with("ko")) return "Noto Sans CJK KR";
        if (v.size() >= 5 && (v.starts_with("zh_tw") || v.starts_with("zh_hk"))) return "Noto Sans CJK TC";
        if (v.starts_with("zh")) return "Noto Sans CJK SC";
        return "";
    }
    return "";
}

// Forwards to SystemFonts::load, with its miss counting.
std::optional<FallbackFont> load_system(SystemFonts& fonts, char32_t ch) { return fonts.load(ch); }

}  // namespace fonts
}  // namespace slx
