<?xml version="1.0" encoding="UTF-8"?>
<!--
  tarnix-matrix2csv.xslt: the standard CSV rendering of a report (RFC 4180, UTF-8).

  Input: the intermediate "matrix" document (title, columns, rows of cells; its form is
  described in tarnix-matrix2html.xslt).

  Output, one record per line, each line ended by CR LF:
  1. the column headings, when the matrix has any;
  2. one record per "row", its cells in order.
  Every field is enclosed in double quotes and every double quote inside it is doubled, so
  commas, quotes and line breaks in a cell stay inside that field. The title is not written:
  a CSV file has no place for it.

  Parameter gImagePath: accepted like every report stylesheet's, not used.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>

  <xsl:param name="gImagePath" select="''"/>

  <xsl:template match="/">
    <xsl:for-each select="matrix/columns[column]">
      <xsl:call-template name="record">
        <xsl:with-param name="fields" select="column"/>
      </xsl:call-template>
    </xsl:for-each>
    <xsl:for-each select="matrix/row">
      <xsl:call-template name="record">
        <xsl:with-param name="fields" select="cell"/>
      </xsl:call-template>
    </xsl:for-each>
  </xsl:template>

  <!-- One record: quoted fields joined by commas, then CR LF. -->
  <xsl:template name="record">
    <xsl:param name="fields"/>
    <xsl:for-each select="$fields">
      <xsl:if test="position() &gt; 1">,</xsl:if>
      <xsl:text>"</xsl:text>
      <xsl:call-template name="double-quotes">
        <xsl:with-param name="text" select="string(.)"/>
      </xsl:call-template>
      <xsl:text>"</xsl:text>
    </xsl:for-each>
    <xsl:text>&#13;&#10;</xsl:text>
  </xsl:template>

  <!-- The text with every double quote doubled. -->
  <xsl:template name="double-quotes">
    <xsl:param name="text"/>
    <xsl:choose>
      <xsl:when test="contains($text, '&quot;')">
        <xsl:value-of select="substring-before($text, '&quot;')"/>
        <xsl:text>""</xsl:text>
        <xsl:call-template name="double-quotes">
          <xsl:with-param name="text" select="substring-after($text, '&quot;')"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$text"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
