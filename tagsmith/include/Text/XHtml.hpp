// The umbrella module: everything a program needs to build and render XHTML
// documents in one namespace, Text::XHtml. It re-exports the Transitional
// flavour (its document type, renderers and the Strict and Transitional
// vocabularies, with the model and combinators), the building blocks of
// Extras, the composable tables of Table and the debug view. The other
// flavours are Text::XHtml::Strict and Text::XHtml::Frameset; the grid layout
// under the tables is Text::XHtml::BlockTable.
#pragma once

#include <Text/XHtml/Debug.hpp>
#include <Text/XHtml/Extras.hpp>
#include <Text/XHtml/Table.hpp>
#include <Text/XHtml/Transitional.hpp>

namespace Text::XHtml {

#include <Text/XHtml/Reexport.inc>

using Transitional::docType;
using Transitional::prettyHtml;
using Transitional::prettyHtmlUtf8;
using Transitional::renderHtml;
using Transitional::renderHtmlUtf8;
using Transitional::showHtml;
using Transitional::showHtmlUtf8;

#define TAGSMITH_ANY_Strict(builder, name) using Transitional::builder;
#define TAGSMITH_ANY_Transitional(builder, name) using Transitional::builder;
#include <Text/XHtml/Vocabulary.inc>

using Extras::afile;
using Extras::bullet;
using Extras::checkbox;
using Extras::clickmap;
using Extras::copyright;
using Extras::defList;
using Extras::gui;
using Extras::hidden;
using Extras::HotLink;
using Extras::hotlink;
using Extras::linesToHtml;
using Extras::lineToHtml;
using Extras::menu;
using Extras::ordList;
using Extras::p;
using Extras::password;
using Extras::primHtmlChar;
using Extras::radio;
using Extras::reset;
using Extras::spaceHtml;
using Extras::stringToHtml;
using Extras::submit;
using Extras::textfield;
using Extras::unordList;
using Extras::widget;

using Table::above;
using Table::aboves;
using Table::beside;
using Table::besides;
using Table::cell;
using Table::HasHTMLTABLE;
using Table::HTMLTABLE;
using Table::HtmlTable;
using Table::operator/;
using Table::operator|;
using Table::renderTable;
using Table::simpleTable;

using Debug::bgcolor_;
using Debug::ColorList;
using Debug::debugHtml;
using Debug::HtmlLeaf;
using Debug::HtmlNode;
using Debug::HtmlTree;
using Debug::treeColors;
using Debug::treeHtml;
using Debug::treeHtml_;
using Debug::xsmallFont;

} // namespace Text::XHtml
