// Form texts: the parser takes anything; what it finds can be submitted; and any text put into a
// form through the escaping reads back from the parsed form as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <string>
#include <vector>

#include "engine/form_parser.hpp"
#include "fuzz/check.hpp"

namespace {

// The one element of a form text made of one element.
engine::FormElement only(const std::string& form) {
    std::vector<engine::FormElement> els = engine::parse_formspec(form);
    FUZZ_CHECK(els.size() == 1, "one element expected in " + fuzz::shown(form));
    return std::move(els[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::as_text(data, size));
    const std::vector<engine::FormElement> els = engine::parse_formspec(text);
    for (const engine::FormElement& e : els) {
        FUZZ_CHECK(e.args.size() == e.raw_args.size(), "each argument has its written form");
        if (e.is_button()) engine::form_submission(els, e.name, {}, true);
    }
    engine::form_submission(els, "", {{"x", text}});
    engine::buttons(els);
    engine::text_fields(els);

    FuzzedDataProvider in(data, size);
    const std::string a = in.ConsumeRandomLengthString(64);
    const std::string b = in.ConsumeRandomLengthString(64);
    const std::string c = in.ConsumeRemainingBytesAsString();
    using engine::formspec_escape;
    FUZZ_CHECK(engine::formspec_unescape(formspec_escape(c)) == c, "escaping is undone: " + fuzz::shown(c));

    const std::string field = "field[1,2;3,1;" + formspec_escape(a) + ";" + formspec_escape(b) + ";" + formspec_escape(c) + "]";
    const engine::FormElement f = only(field);
    FUZZ_CHECK(f.name == a && f.label == b && f.default_text == c, "a field reads back: " + fuzz::shown(field));

    const std::string label = "label[0,0;" + formspec_escape(c) + "]";
    FUZZ_CHECK(only(label).label == c, "a label reads back: " + fuzz::shown(label));

    const std::string area = "textarea[0,0;4,4;;;" + formspec_escape(c) + "]";
    FUZZ_CHECK(only(area).default_text == c, "a text area reads back");

    const std::string drop = "dropdown[0,0;2;d;" + formspec_escape(a) + "," + formspec_escape(b) + ";2]";
    const engine::FormElement d = only(drop);
    FUZZ_CHECK(d.items == (std::vector<std::string>{a, b}) && d.selected == 2, "a drop-down reads back: " + fuzz::shown(drop));
    return 0;
}
