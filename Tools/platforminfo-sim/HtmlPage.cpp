/** @file
  The HTML page of the reports (see HtmlPage.h).
**/
#include "HtmlPage.h"

#include "Timeline.h"

namespace report {

namespace {

constexpr const char *STYLE = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; max-width: 1100px; }
h1 { font-size: 1.4em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; border-bottom: 1px solid #ccc; padding-bottom: 0.2em; margin-top: 1.6em; }
nav a { margin-right: 0.8em; }
pre { background: #f6f6f6; padding: 0.6em; overflow-x: auto; font-size: 12px; line-height: 1.35; }
table { border-collapse: collapse; font-size: 13px; margin: 0.4em 0; }
th, td { border: 1px solid #ddd; padding: 2px 8px; text-align: left; vertical-align: top; }
th { background: #f0f0f0; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.code { font-family: monospace; }
.headline { font-size: 1.05em; background: #eef4fb; padding: 0.6em; border-left: 4px solid #1f77b4; }
svg { display: block; margin: 0.6em 0; max-width: 100%; height: auto; }
)";

} // namespace

std::string
HtmlPre (
  const std::string  &Text
  )
{
  return "<pre>" + HtmlEscape (Text) + "</pre>\n";
}

std::string
HtmlTable (
  const std::vector<std::string>               &Head,
  const std::vector<std::vector<std::string>>  &Rows
  )
{
  std::vector<bool> Right;
  std::string       Html = "<table>\n<tr>";
  for (const std::string &Column : Head) {
    bool Number = !Column.empty () && Column[0] == '>';
    Right.push_back (Number);
    Html += std::string (Number ? "<th class=\"num\">" : "<th>") + HtmlEscape (Number ? Column.substr (1) : Column) + "</th>";
  }
  Html += "</tr>\n";
  for (const std::vector<std::string> &Row : Rows) {
    Html += "<tr>";
    for (size_t Cell = 0; Cell < Row.size (); Cell++) {
      bool Number = Cell < Right.size () && Right[Cell];
      Html += std::string (Number ? "<td class=\"num\">" : "<td>") + HtmlEscape (Row[Cell]) + "</td>";
    }
    Html += "</tr>\n";
  }
  return Html + "</table>\n";
}

std::string
HtmlPage (
  const std::string                &Title,
  const std::vector<HTML_SECTION>  &Sections
  )
{
  std::string Html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                     "style-src 'unsafe-inline'\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                     "<title>" + HtmlEscape (Title) + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n";
  Html += "<h1 id=\"title\">" + HtmlEscape (Title) + "</h1>\n<nav>";
  for (const HTML_SECTION &Section : Sections) {
    Html += "<a href=\"#" + HtmlEscape (Section.Id) + "\">" + HtmlEscape (Section.Title) + "</a>";
  }
  Html += "</nav>\n";
  for (const HTML_SECTION &Section : Sections) {
    Html += "<section id=\"" + HtmlEscape (Section.Id) + "\">\n<h2>" + HtmlEscape (Section.Title) + "</h2>\n" +
            Section.Html + "</section>\n";
  }
  return Html + "</body>\n</html>\n";
}

} // namespace report
