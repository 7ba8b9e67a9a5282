// Rich text to Pango markup: the label tags translate, everything else is literal.
#include "host/text_markup.h"

#include <gtest/gtest.h>

using tarvolo::host::colorValue;
using tarvolo::host::toPangoMarkup;

TEST(TextMarkup, TranslatesLabelTagsAndEscapesEverythingElse) {
    // Alpha grows from 8 to 16 bits by a factor of 257, so 80 hex, 128, becomes 32896. Sizes are
    // in 1024ths, so 30 becomes 30720. An opener with an unknown colour stays as literal text
    // while its closer disappears. Closing an outer tag first closes those still open inside it,
    // so the output nests properly.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Taps: 1", "Taps: 1"},
        {"<color=#FFD54A>+250</color> tokens", "<span foreground=\"#FFD54A\">+250</span> tokens"},
        {"<color=red>!</color>", "<span foreground=\"#FF0000\">!</span>"},
        {"<color=#FF000080>half</color>",
         "<span foreground=\"#FF0000\" fgalpha=\"32896\">half</span>"},
        {"<b>bold <i>both</i></b>", "<b>bold <i>both</i></b>"},
        {"<size=30>big</size>", "<span size=\"30720\">big</span>"},
        // A player's name is never markup.
        {"Ana & <Bob> \"x\"", "Ana &amp; &lt;Bob&gt; &quot;x&quot;"},
        {"<span foreground='red'>x</span>", "&lt;span foreground=&#39;red&#39;&gt;x&lt;/span&gt;"},
        {"<color=notacolor>x</color>", "&lt;color=notacolor&gt;x"},
        // Unclosed tags close at the end; stray closers vanish.
        {"<b>open", "<b>open</b>"},
        {"</b>stray", "stray"},
        {"<b><color=#00FF00>x</b>y", "<b><span foreground=\"#00FF00\">x</span></b>y"},
    };
    for (auto& c : cases) EXPECT_EQ(toPangoMarkup(c.in, true), c.out) << c.in;
}

// With rich text off, even known tags are escaped. The scale multiplies a size before conversion:
// 10 x 2 x 1024 = 20480. Short colours double each digit, and colour names ignore case.
TEST(TextMarkup, PlainLabelsAndScaledSizes) {
    EXPECT_EQ(toPangoMarkup("<b>x</b>", false), "&lt;b&gt;x&lt;/b&gt;");
    EXPECT_EQ(toPangoMarkup("<size=10>x</size>", true, 2.0), "<span size=\"20480\">x</span>");
    EXPECT_EQ(colorValue("#abc"), "#aabbcc");
    EXPECT_EQ(colorValue("Yellow"), "#FFFF00");
    EXPECT_EQ(colorValue("#12345"), "");
}
