#pragma once
// Answers to the fake documents of vexa/fake/google/docs.hpp that several tests compare byte for byte.
namespace suitebridge::docs::answers {

// docs_get_content of fake::tabbed_document().
inline constexpr const char* kTabbedContentAnswer = R"json({
  "content": "\n--- TAB: Intro (ID: t.0) ---\nWelcome\nRead this first.\n\n--- TAB:     Details (ID: t.1) ---\n  Spaces kept  \n\n--- TAB:         Untitled Tab (ID: t.2) ---\nDeep note\n\n--- TAB:     Under empty (ID: Unknown ID) ---\nStill read\n",
  "document_id": "tabbed",
  "link": "https://docs.google.com/document/d/tabbed/edit",
  "summary": "Document: 'Team Handbook'\nID: tabbed\nLink: https://docs.google.com/document/d/tabbed/edit\nLength: 220 characters\n\n\n--- TAB: Intro (ID: t.0) ---\nWelcome\nRead this first.\n\n--- TAB:     Details (ID: t.1) ---\n  Spaces kept  \n\n--- TAB:         Untitled Tab (ID: t.2) ---\nDeep note\n\n--- TAB:     Under empty (ID: Unknown ID) ---\nStill read\n",
  "title": "Team Handbook"
})json";

// docs_get_as_markdown of fake::rich_document().
inline constexpr const char* kRichMarkdown =
    "# Release 2.0\n"
    "\n"
    "**Bold *****both*** and [~~*gone*~~](https://x.test/g) run `make test`[^fn.a]\n"
    "\n"
    "- Apples\n"
    "  - Green\n"
    "- Loose\n"
    "\n"
    "## Steps\n"
    "\n"
    "1. Install\n"
    "2. Configure\n"
    "      1. Detail\n"
    "Between\n"
    "\n"
    "3. Run\n"
    "\n"
    "After\n"
    "\n"
    "1. Again\n"
    "- [x] Done task\n"
    "  - [ ] Open task\n"
    "- [ ] 2024-05-01\n"
    "\n"
    "| Name | A\\|B | One Two |\n"
    "| --- | --- | --- |\n"
    "| x |  | outer |\n"
    "\n"
    "[Ann](mailto:ann@x.test), Bob, [cy@x.test](mailto:cy@x.test); [Spec](https://x.test/spec) https://x.test/raw "
    "May 1, 2024 ![Logo](https://x.test/logo.png) [Image: A chart] [Image] p.[Page #] [Equation] [Smart Chip] chip\n"
    "\n"
    "---\n"
    "\n"
    "See also[^fn.b] and again[^fn.a] and[^fn.missing]\n"
    "\n"
    "\n"
    "[^fn.c]: Nested note[^fn.a]\n"
    "[^fn.a]: First note cites[^fn.c]\n"
    "[^fn.b]: Second | t | | --- |\n";

}  // namespace suitebridge::docs::answers
