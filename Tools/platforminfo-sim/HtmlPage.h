/** @file
  One self-contained HTML page for the reports of platforminfo-sim: inline
  style, inline SVG, no script, and a content security policy that lets
  the page load nothing from anywhere, so that it opens the same from a
  mail, a bug tracker or a USB stick.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_HTML_PAGE_H_
#define TOOLS_PLATFORMINFO_SIM_HTML_PAGE_H_

#include <string>
#include <vector>

namespace report {

struct HTML_SECTION {
  std::string    Id;        // element id, also the test's handle on it
  std::string    Title;
  std::string    Html;      // the body, already escaped
};

/** The whole page: title, the sections in order with a table of contents. **/
std::string HtmlPage (const std::string &Title, const std::vector<HTML_SECTION> &Sections);

/** Text as a preformatted block. **/
std::string HtmlPre (const std::string &Text);

/** A table; cells are text (escaped here). Columns whose head starts with '>' are right-aligned. **/
std::string HtmlTable (const std::vector<std::string> &Head, const std::vector<std::vector<std::string>> &Rows);

} // namespace report

#endif // TOOLS_PLATFORMINFO_SIM_HTML_PAGE_H_
