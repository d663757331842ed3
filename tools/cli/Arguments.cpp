/*
 * Turns a command's argument list into words, flags and valued options by the command's
 * ArgumentRules, or stops early with an exit status for --help or a usage error. parseArguments
 * walks the list once, left to right, then checks the required options and the word count.
 * usageError prints the message and the usage on standard error. parseInteger and parseEffectSize
 * check a numeric value on the filled Arguments afterwards.
 */
#include "cli/Arguments.h"

#include "cli/Commands.h"

#include "lut/AuthorCube.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace teintelle::cli {

namespace {

bool listed(const std::vector<std::string>& list, const std::string& arg)
{
    return std::find(list.begin(), list.end(), arg) != list.end();
}

} // namespace

int usageError(const ArgumentRules& rules, const std::string& message)
{
    if (!message.empty())
        std::fprintf(stderr, "teintelle-cli %s: %s\n", rules.command, message.c_str());
    std::fputs(rules.usage, stderr);
    return kUsageError;
}

std::optional<int> parseArguments(const std::vector<std::string>& args, const ArgumentRules& rules,
                                  Arguments& parsed)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a word because an option needs at least two characters. After "--"
        // everything is a word, even "--help".
        const bool option = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!option) {
            parsed.words.push_back(arg);
        } else if (arg == "--help" || arg == "-h") {
            // The arguments after the help option are never read, so "--help --bogus" still ends
            // with status 0.
            std::printf("%s\n%s", rules.usage, rules.help);
            return kDone;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (listed(rules.flags, arg)) {
            parsed.flags.insert(arg);
        } else if (listed(rules.valued, arg)) {
            // A valued option given as the last argument has no value to take.
            if (i + 1 == args.size())
                return usageError(rules, "« " + arg + " » attend une valeur");
            // emplace keeps the first value and reports failure, so a repeated valued option is
            // refused rather than overwritten. The ++i consumes the next argument whatever it
            // looks like, so "-o -x" gives "-x" as the value of "-o". A repeated flag simply
            // collapses in the set.
            if (!parsed.values.emplace(arg, args[++i]).second)
                return usageError(rules, "« " + arg + " » donné deux fois");
        } else {
            return usageError(rules, "option inconnue « " + arg + " »");
        }
    }
    for (const std::string& option : rules.required) {
        // A missing required option gets an empty message, so only the usage is printed.
        if (!parsed.has(option))
            return usageError(rules, "");
    }
    // With mostWords set to kAnyNumber the upper bound can never be passed.
    if (parsed.words.size() < rules.fewestWords || parsed.words.size() > rules.mostWords)
        return usageError(rules, "");
    return std::nullopt;
}

bool parseInteger(const std::string& text, int low, int high, int& value)
{
    // from_chars takes a leading '-' but no '+' or spaces. The end check refuses trailing text
    // such as "12abc". value may already hold the number when the range check fails, as "300" does
    // against 256.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

std::optional<int> parseEffectSize(const Arguments& arguments, const ArgumentRules& rules, int& size)
{
    // Reset first, so that an absent --size always reads as 0.
    size = 0;
    if (arguments.has("--size") && !parseInteger(arguments.value("--size"), 2, kWindowMax3D, size))
        return usageError(rules, "--size attend un nombre entier de 2 à " + std::to_string(kWindowMax3D));
    return std::nullopt;
}

} // namespace teintelle::cli
