#!/usr/bin/env python3
"""The man page of tavimoro-cli describes the options of its --help, no more and no fewer, each with
the same value placeholder, and the same exit statuses; and man renders it without a warning.

Usage: man_page_matches_help.py PATH_OF_TAVIMORO_CLI PATH_OF_MAN_PAGE
"""
import os
import re
import subprocess
import sys

PLACEHOLDER = re.compile(r"^[A-Z][A-Z0-9,-]*$")


def options_of(words):
    """{option: placeholder or ''} from the words of one option line ("--top X,Y --chin X,Y text")."""
    found = {}
    last = None
    for word in words:
        word = word.rstrip(",")
        if word.startswith("-"):
            last = word
            found[last] = ""
        elif last is not None and PLACEHOLDER.match(word) and not found[last]:
            found[last] = word
        else:
            break
    return found


def help_options(text):
    found = {}
    for line in text.splitlines():
        if re.match(r"^  +-", line):
            found.update(options_of(line.split()))
    return found


def help_exit_codes(text):
    """The statuses on the "Exit status:" line, or listed one per indented line below it."""
    lines = text.splitlines()
    at = next((i for i, l in enumerate(lines) if l.startswith("Exit status:")), len(lines))
    codes = re.findall(r"(\d+) ", lines[at][len("Exit status:"):]) if at < len(lines) else []
    for line in lines[at + 1:]:
        if not line.startswith(" "):
            break
        match = re.match(r"^ +(\d+) ", line)
        if match:
            codes.append(match.group(1))
    return sorted(codes)


def plain(troff):
    text = re.sub(r"\\f[BIRP]", "", troff)
    return text.replace("\\-", "-")


def man_sections(page):
    sections = {}
    current = None
    for line in page.splitlines():
        if line.startswith(".SH "):
            current = line[4:].strip().strip('"')
            sections[current] = []
        elif current is not None:
            sections[current].append(line)
    return sections


def tags(lines):
    """The first line after each .TP or .TQ: the tag of a list item."""
    result = []
    for i, line in enumerate(lines):
        if line.strip() in (".TP", ".TQ") and i + 1 < len(lines):
            tag = lines[i + 1]
            tag = re.sub(r"^\.(B|BR|I|IR)\s+", "", tag)
            result.append(plain(tag))
    return result


def main():
    cli, page_path = sys.argv[1], sys.argv[2]
    help_text = subprocess.run([cli, "--help"], check=True, capture_output=True, text=True).stdout
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    sections = man_sections(page)
    problems = []

    wanted = help_options(help_text)
    if not wanted:
        problems.append("found no option in --help; has its layout changed?")
    described = {}
    for tag in tags(sections.get("OPTIONS", [])):
        described.update(options_of(tag.split()))
    for option, placeholder in sorted(wanted.items()):
        if option not in described:
            problems.append(f"{option} is in --help but not in the man page")
        elif described[option] != placeholder:
            problems.append(f"{option} takes {placeholder or 'no value'} in --help, "
                            f"{described[option] or 'no value'} in the man page")
    for option in sorted(set(described) - set(wanted)):
        problems.append(f"{option} is in the man page but not in --help")

    codes = help_exit_codes(help_text)
    page_codes = sorted(t.strip() for t in tags(sections.get("EXIT STATUS", [])))
    if codes != page_codes:
        problems.append(f"exit statuses: --help has {codes}, the man page {page_codes}")

    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    rendered = subprocess.run(["man", "--warnings", "-l", "-Tutf8", "-Z", page_path], capture_output=True,
                              text=True, env=env)
    if rendered.returncode != 0 or rendered.stderr.strip():
        problems.append(f"man reports: {rendered.stderr.strip() or rendered.returncode}")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
