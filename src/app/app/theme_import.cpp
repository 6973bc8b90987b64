// The theme import: Preview over the text field's text, the fetches of a
// linked page and the sheets it names (polled once a frame), and the import
// of the collected sheets as a previewed theme with its report.

#include <algorithm>
#include <variant>

#include "app/app.hpp"
#include "app/theme_import.hpp"
#include "app/theme_ui.hpp"
#include "core/arith.hpp"
#include "core/utf8.hpp"
#include "ui/theming/css.hpp"
#include "ui/theming/token_import.hpp"

namespace slx {

namespace {

// Sheets read in one import, the pasted or first fetched one included.
constexpr size_t max_sheets = 10;
// Links are followed from the given one down to this depth.
constexpr uint64_t max_depth = 2;
// The first three readability adjustments are listed one by one and the rest are summed up in a
// single count line, so a theme with seven adjustments gets three note lines and "4 more
// adjustments for readability."
constexpr size_t notes_shown = 3;

// Every count except one takes the plural, so 0 reads "0 style sheets" and 1 reads "1 style
// sheet".
std::string plural(size_t n) { return n == 1 ? "" : "s"; }

// The https links among a sheet's imports, trimmed, each once.
std::vector<std::string> https_imports(const std::vector<std::string>& imports) {
    std::vector<std::string> links;
    for (const std::string& target : imports) {
        const std::string_view link = utf8::trim(target);
        if (!link.starts_with("https://") || std::ranges::find(links, link) != links.end()) continue;
        links.emplace_back(link);
    }
    return links;
}

std::string joined(std::span<const std::string> texts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        // The separator goes only between texts, so one text comes back unchanged and an empty
        // span gives an empty string.
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

// What a fetched item names, resolved against its own link: a sheet's
// imports, or a page's style blocks (kept at once) with their imports and
// its stylesheet links.
std::vector<std::string> take_fetched(ThemeImport& t, const PendingFetch& item, const std::string& body) {
    std::vector<std::string> named;
    const auto add_imports = [&](std::string_view sheet) {
        for (const std::string& target : css::parse_style_sheet(sheet).imports) {
            if (auto link = theme_ui::resolve_link(item.link, target)) named.push_back(std::move(*link));
        }
    };
    // A CSS body is kept whole at the fetched item's own depth, and only its @imports are named.
    // Links that resolve_link cannot resolve are dropped silently.
    if (theme_ui::looks_like_css(body)) {
        t.fetched_sheets.emplace_back(item.depth, body);
        add_imports(body);
        return named;
    }
    theme_ui::HtmlSheets page = theme_ui::scan_html(body);
    // The imports of style blocks are named before the page's stylesheet links, so a block's
    // @import is started ahead of the <link> hrefs. The blocks themselves are stored at the page's
    // depth.
    for (std::string& block : page.style_blocks) {
        add_imports(block);
        t.fetched_sheets.emplace_back(item.depth, std::move(block));
    }
    for (const std::string& href : page.links) {
        if (auto link = theme_ui::resolve_link(item.link, href)) named.push_back(std::move(*link));
    }
    return named;
}

}  // namespace

namespace theme_ui {

void apply_tokens(App& app, std::span<const std::string> sheets, std::string_view name) {
    ThemeImport& t = app.dialogs().theme_import;
    auto imported = theme::import_tokens(sheets, name);
    // On failure the live palette goes back to the kept theme, or to the built-in one if nothing
    // is kept, so a failed Preview never leaves an earlier preview showing. The failure's message
    // replaces the whole report.
    if (!imported) {
        app.install_theme(app.dialogs().saved_theme ? *app.dialogs().saved_theme : Theme::builtin());
        t.preview.reset();
        t.messages = {imported.error() == TokenImportError::NoUsableColors
                          ? "I found tokens, but no page, text or accent colors I can use."
                          : "That has no design tokens in it (no custom properties like --background)."};
        return;
    }
    const Theme& theme = *imported;
    app.install_theme(theme);
    t.messages = {"Previewing " + theme.name + ": " + std::to_string(theme.colors_found) +
                  " colors found, the rest worked out from them."};
    if (theme.radius != 1.0f) {
        // The radius scale becomes a whole percentage, so 0.5 reads "50%" and 1.5 reads "150%". At
        // exactly 1.0 no corners line is added.
        t.messages.push_back("Corners at " + std::to_string(sat_cast<int64_t>(double(theme.radius) * 100.0)) +
                             "% of the usual roundness.");
    }
    const std::vector<std::string>& notes = theme.adjustments;
    // The min keeps the insert inside the vector when there are fewer than three notes.
    t.messages.insert(t.messages.end(), notes.begin(), notes.begin() + std::min(notes.size(), notes_shown));
    if (notes.size() > notes_shown) {
        t.messages.push_back(std::to_string(notes.size() - notes_shown) + " more adjustments for readability.");
    }
    if (!theme.note.empty()) t.messages.push_back(theme.note);
    // too_many_sheets is set by theme_fetch_step when the sheet cap cut off links. It stays false
    // for pasted CSS.
    if (t.too_many_sheets) {
        t.messages.push_back("The page names more style sheets than were read; the first ones were used.");
    }
    // The preview is moved in last because `theme` refers into `imported`, and every message above
    // reads from it.
    t.preview = std::move(*imported);
}

void finish_linked_import(App& app) {
    ThemeImport& t = app.dialogs().theme_import;
    // The sort is stable and keyed on depth, so sheets at the same depth keep their arrival order
    // and shallower sheets come first. The tests show a deeper sheet's colour winning over an
    // earlier one.
    std::ranges::stable_sort(t.fetched_sheets, {}, [](const auto& sheet) { return sheet.first; });
    std::string name = "Linked theme";
    if (const size_t marker = t.link.find("://"); marker != std::string::npos) {
        const std::string host = t.link.substr(marker + 3, t.link.find('/', marker + 3) - (marker + 3));
        if (!host.empty()) name = host;
    }
    std::vector<std::string> sheets;
    sheets.reserve(t.fetched_sheets.size());
    // The sheet texts are moved out and the list is cleared before the import, so the next Preview
    // starts with no sheets left over.
    for (auto& sheet : t.fetched_sheets) sheets.push_back(std::move(sheet.second));
    t.fetched_sheets.clear();
    apply_tokens(app, sheets, name);
}

}  // namespace theme_ui

void App::preview_theme(HostState& host) {
    ThemeImport& t = dialogs_.theme_import;
    // The palette goes back to the kept theme with the preview, so it never
    // shows a theme that Apply could no longer keep.
    if (t.preview) install_theme(dialogs_.saved_theme ? *dialogs_.saved_theme : Theme::builtin());
    // pending_imports is deliberately not cleared here. A second Preview of the same text must
    // still find it.
    t.preview.reset();
    t.pending_fetches.clear();
    t.fetched_sheets.clear();
    t.too_many_sheets = false;

    // Text that is only whitespace trims to empty and gets the prompt, not an import.
    const std::string text(utf8::trim(dialogs_.entry_text));
    if (text.empty()) {
        t.messages = {"Paste a link or some CSS first."};
        return;
    }
    if (theme_ui::is_link(text)) {
        t.link = text;
        // The given link is fetched at depth 0. t.link is kept so that finish_linked_import can
        // name the theme after its host.
        t.pending_fetches.push_back({text, 0, host.fetches->start(text)});
        t.messages = {"Fetching\u2026"};
        return;
    }
    // A repeated Preview of the same trimmed text whose imports were listed starts the fetches.
    // The text itself becomes the depth-0 sheet and its imports are fetched at depth 1, capped at
    // max_sheets - 1. So 10000 imports start 9 fetches beside the text, and the theme is named
    // after the first import's host.
    if (t.pending_imports && t.pending_imports->css == text) {
        PendingImports imports = std::move(*t.pending_imports);
        t.pending_imports.reset();
        t.link = imports.links.front();
        t.fetched_sheets.emplace_back(0, text);
        const size_t fetched = std::min(imports.links.size(), max_sheets - 1);
        for (size_t i = 0; i < fetched; ++i) {
            t.pending_fetches.push_back({imports.links[i], 1, host.fetches->start(imports.links[i])});
        }
        t.messages = {"Fetching the imported files\u2026"};
        return;
    }
    // Any other text forgets the remembered imports, so a later Preview of the first text only
    // explains again.
    t.pending_imports.reset();
    const std::string sheets[] = {text};
    theme_ui::apply_tokens(*this, sheets, "Pasted theme");
    if (t.preview) return;
    // Parsing is needed only when the import failed. Without @imports, the failure message from
    // apply_tokens stands.
    const std::vector<std::string> imports = css::parse_style_sheet(text).imports;
    if (imports.empty()) return;
    // The count covers every import that parse_style_sheet reports, not only the https ones that
    // can be fetched.
    t.messages = {"That CSS only imports " + std::to_string(imports.size()) + " style sheet" + plural(imports.size()) +
                  " (@import) and has no design tokens of its own, so there is nothing to read yet."};
    std::vector<std::string> links = https_imports(imports);
    if (links.empty()) {
        t.messages.push_back(
            "Paste the link to the design system, or the CSS of the imported files (copy their text from the "
            "browser).");
        return;
    }
    // At most three links are listed, while the count covers all of them. Four links read "the 4
    // imported files" followed by three links.
    const size_t listed = std::min(links.size(), size_t{3});
    t.messages.push_back("Press Preview again to fetch the " + std::to_string(links.size()) + " imported file" +
                         plural(links.size()) + " from the web: " + joined(std::span(links).first(listed), ", "));
    t.messages.push_back("Or paste the link to the design system, or the CSS of the imported files.");
    // The trimmed text is remembered with its https links, which lets a second Preview of the same
    // text start them.
    t.pending_imports = PendingImports{text, std::move(links)};
}

void App::theme_fetch_step(HostState& host) {
    ThemeImport& t = dialogs_.theme_import;
    if (t.pending_fetches.empty()) return;
    std::vector<std::pair<PendingFetch, FetchStatus>> finished;
    std::vector<PendingFetch> still;
    for (PendingFetch& item : t.pending_fetches) {
        // Each pending fetch is polled once per frame. Finished items are split off with their
        // status, so that starting new fetches below cannot disturb this loop.
        FetchStatus status = host.fetches->poll(item.handle);
        if (std::holds_alternative<FetchPending>(status)) {
            still.push_back(std::move(item));
        } else {
            finished.emplace_back(std::move(item), std::move(status));
        }
    }
    // The waiting fetches were moved out above, so they go back even when
    // nothing has finished.
    t.pending_fetches = std::move(still);
    if (finished.empty()) return;

    for (const auto& [item, status] : finished) {
        if (const auto* failed = std::get_if<FetchFailed>(&status)) {
            // A failure of the depth-0 link ends the whole import, dropping sheets already read
            // and fetches still running. Deeper failures only add a "Skipped" line, which the
            // final report replaces.
            if (item.depth == 0) {
                t.messages = {"Couldn't read that link (" + failed->message + ").",
                              "Open it in your browser, copy the style sheet's text and paste it here instead."};
                t.fetched_sheets.clear();
                t.pending_fetches.clear();
                rebuild_dialog();
                return;
            }
            t.messages.push_back("Skipped " + item.link + ": " + failed->message);
            continue;
        }
        // The fetched sheets are kept even at the deepest level. Only the links they name stop
        // being followed there.
        const std::vector<std::string> named = take_fetched(t, item, std::get<Fetched>(status).text);
        // With max_depth 2, the chain is link (0), its sheets (1) and their imports (2). Nothing
        // that a depth-2 item names is started.
        if (item.depth >= max_depth) continue;
        for (const std::string& link : named) {
            // The cap counts fetches still running plus sheets already read. A page naming 12
            // sheets and holding none itself starts 10 and sets the flag, and the flag ends this
            // item's links.
            if (t.pending_fetches.size() + t.fetched_sheets.size() >= max_sheets) {
                t.too_many_sheets = true;
                break;
            }
            // Duplicates are checked only against fetches still running, so a sheet that imports
            // itself is fetched again one level deeper until the depth limit stops it.
            if (std::ranges::any_of(t.pending_fetches, [&](const PendingFetch& p) { return p.link == link; })) continue;
            t.pending_fetches.push_back({link, item.depth + 1, host.fetches->start(link)});
        }
    }
    // The import runs once, after the last fetch ends, when at least one sheet was read and no
    // preview exists yet. A page with no sheets leaves the "Fetching…" message as it was.
    if (t.pending_fetches.empty() && !t.fetched_sheets.empty() && !t.preview) theme_ui::finish_linked_import(*this);
    rebuild_dialog();
}

}  // namespace slx
