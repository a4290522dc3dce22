// The line list keeps its text in one loaded buffer and an append arena, with packed slices; these
// tests hold it against a plain vector of strings under edits of every kind and size.
#include "platform/StringList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using platform::TStringList;

namespace {

std::string savedForm(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

void expectSameLines(const TStringList& list, const std::vector<std::string>& model) {
    ASSERT_EQ(list.count(), static_cast<TStringList::Index>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(list.get(static_cast<TStringList::Index>(i)), model[i]) << "line " << i;
}

TEST(StringListStorage, AgreesWithAPlainListUnderRandomEdits) {
    std::mt19937 random(7);
    // Mostly short lines, some empty, now and then one longer than an arena block.
    const auto randomText = [&] {
        const unsigned kind = random() % 50;
        const std::size_t length = kind == 0 ? 70000 + random() % 200000 : kind < 5 ? 0 : random() % 40;
        std::string text(length, ' ');
        for (char& c : text)
            c = static_cast<char>('a' + random() % 26);
        return text;
    };

    std::vector<std::string> model;
    std::string file;
    static const char* const kBreaks[] = {"\r\n", "\n", "\r"};
    for (int i = 0; i < 300; ++i) {
        model.push_back(randomText());
        // An empty line before a lone LF would merge with a CR break before it, so empty lines get CR LF.
        file += model.back() + (model.back().empty() ? "\r\n" : kBreaks[random() % 3]);
    }
    TStringList list;
    list.loadFromBytes(file);
    expectSameLines(list, model);

    for (int step = 0; step < 4000; ++step) {
        const auto size = static_cast<unsigned>(model.size());
        switch (random() % 4) {
        case 0: { // a line's own text, shortened, written back over itself
            const unsigned i = random() % size;
            const std::string shorter = model[i].substr(0, model[i].size() / 2);
            list.replace(i, list.get(i).substr(0, shorter.size()));
            model[i] = shorter;
            break;
        }
        case 1: { // another line's text, which may be longer
            const unsigned i = random() % size, j = random() % size;
            list.replace(i, list.get(j));
            model[i] = std::string(model[j]);
            break;
        }
        case 2: {
            const unsigned i = random() % size;
            model[i] = randomText();
            list.replace(i, model[i]);
            break;
        }
        default: {
            const unsigned i = random() % (size + 1);
            const std::string text = randomText();
            list.insert(i, text);
            model.insert(model.begin() + i, text);
            break;
        }
        }
        if (step % 500 == 0) expectSameLines(list, model);
    }
    expectSameLines(list, model);
    EXPECT_EQ(list.saveToBytes(), savedForm(model));
}

TEST(StringListStorage, KeepsLinesLongerThanTheirSliceBits) {
    const std::string huge(17u << 20, 'x'); // past the 24 bits a slice keeps for a length
    TStringList list;
    list.loadFromBytes("a\n" + huge + "\nb\n");
    std::vector<std::string> model = {"a", huge, "b"};
    expectSameLines(list, model);

    struct Step {
        const char* what;
        int index;
        std::size_t length;
        bool insert;
    };
    const Step steps[] = {
        {"a long line shortened in place, still long", 1, huge.size() - 5, false},
        {"a long line shortened in place to a short one", 1, 3, false},
        {"a short line made long", 0, huge.size() + 1, false},
        {"a long line inserted", 3, huge.size(), true},
        {"a long line made longer", 3, huge.size() + 7, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string text(step.length, static_cast<char>('c' + (&step - steps)));
        if (step.insert) {
            list.insert(step.index, text);
            model.insert(model.begin() + step.index, text);
        } else {
            list.replace(step.index, text);
            model[static_cast<std::size_t>(step.index)] = text;
        }
        expectSameLines(list, model);
    }
    EXPECT_EQ(list.saveToBytes(), savedForm(model));
}

} // namespace
