/*
 * Reads yes-or-no answers from the program's streams. Confirm insists on a terminal on standard
 * input, while ConfirmPipedOrAbort reads whatever standard input holds. Both write the prompt on
 * standard error, flush it before blocking on the read, and judge the one line read with IsYes.
 * proceedOrAbort turns a "no" into false plus "Aborted.". ConfirmOrAbortPrefixed wraps each
 * Confirm error with "confirm" except the not_a_terminal one.
 */
#include "pkg/cmdutil/confirm.hpp"

#include <algorithm>
#include <istream>
#include <ostream>

namespace quon::pkg::cmdutil {

namespace {

std::string normalise(std::string_view text) {
    std::string s(text);
    // The unsigned char parameter keeps negative char values away from isspace and tolower, where
    // they are undefined.
    auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), is_space));
    // The reverse search's base() is one past the last non-space, so this erases the trailing
    // white space.
    s.erase(std::find_if_not(s.rbegin(), s.rend(), is_space).base(), s.end());
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

bool IsYes(std::string_view answer) {
    std::string a = normalise(answer);
    return a == "y" || a == "yes";
}

Result<Answer> Confirm(const iostreams::IOStreams* io, std::string_view prompt, bool skip) {
    if (skip) return Answer::yes;
    if (io == nullptr || io->in == nullptr || io->err_out == nullptr || !io->is_stdin_tty)
        return fail(Error("stdin is not a terminal; pass -y to skip confirmation",
                          ErrorId::not_a_terminal));
    *io->err_out << prompt << " [y/N]: " << std::flush;
    std::string line;
    // Only the first line is read; an empty line ended by a newline counts as "no".
    std::getline(*io->in, line);
    // Input that ends before any character fails instead of counting as "no".
    if (line.empty() && io->in->eof()) return fail("read confirmation: EOF");
    if (io->in->bad()) return fail("read confirmation: input/output error");
    return IsYes(line) ? Answer::yes : Answer::no;
}

namespace {

bool proceedOrAbort(const iostreams::IOStreams& io, Answer answer) {
    if (answer == Answer::yes) return true;
    *io.err_out << "Aborted.\n";
    return false;
}

} // namespace

Result<bool> ConfirmOrAbortPrefixed(const iostreams::IOStreams& io, std::string_view question,
                                    bool yes) {
    auto answer = Confirm(&io, question, yes);
    // not_a_terminal passes through, and QUON_TRY below returns it unchanged.
    if (!answer && !answer.error().is(ErrorId::not_a_terminal))
        return fail(answer.error().wrap("confirm"));
    return proceedOrAbort(io, QUON_TRY(std::move(answer)));
}

Result<bool> ConfirmPipedOrAbort(const iostreams::IOStreams& io, std::string_view question,
                                 bool yes) {
    // `yes` answers without touching the streams, so it works without them.
    if (yes) return true;
    if (io.in == nullptr || io.err_out == nullptr)
        return fail("non-interactive input; pass -y to confirm");
    *io.err_out << question << " [y/N] " << std::flush;
    std::string line;
    std::getline(*io.in, line);
    if (line.empty() && io.in->eof()) return fail("EOF");
    if (io.in->bad()) return fail("read: input/output error");
    return proceedOrAbort(io, IsYes(line) ? Answer::yes : Answer::no);
}

} // namespace quon::pkg::cmdutil
