<?xml version="1.0" encoding="UTF-8"?>
<!--
  tarnix-matrix2html.xslt: the standard HTML rendering of a report.

  Input: the intermediate "matrix" document that a standard report's own stylesheet makes of
  the server's report data (tarnix.xsd):

    <matrix>
      <title>text</title>                 optional: the report's heading
      <columns>                           optional: the column headings, in order
        <column>text</column> ...
      </columns>
      <row>                               zero or more, in order
        <cell>text</cell> ...             one per column; a shorter row leaves the rest empty
      </row>
    </matrix>

  Output: one HTML page (UTF-8) with the logo, the title and one table: a header row of the
  headings, then one table row per "row". Every text goes out as text (escaped by the
  serializer; nothing is copied as markup), so a cell "<script>" shows as those characters.

  Parameter gImagePath: the URL of the report logo, passed as a string; empty shows no logo.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"
              doctype-system="about:legacy-compat"/>

  <xsl:param name="gImagePath" select="''"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title><xsl:value-of select="matrix/title"/></title>
        <style type="text/css">
          body { font-family: sans-serif; margin: 1em; }
          table { border-collapse: collapse; }
          th, td { border: 1px solid #999; padding: 2px 6px; text-align: left;
                   vertical-align: top; white-space: pre-wrap; }
          th { background: #dde4ee; }
        </style>
      </head>
      <body>
        <xsl:if test="string-length($gImagePath) &gt; 0">
          <img alt="" src="{$gImagePath}"/>
        </xsl:if>
        <h1><xsl:value-of select="matrix/title"/></h1>
        <table>
          <xsl:if test="matrix/columns/column">
            <tr>
              <xsl:for-each select="matrix/columns/column">
                <th><xsl:value-of select="."/></th>
              </xsl:for-each>
            </tr>
          </xsl:if>
          <xsl:for-each select="matrix/row">
            <tr>
              <xsl:for-each select="cell">
                <td><xsl:value-of select="."/></td>
              </xsl:for-each>
            </tr>
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
