// RptDeposit: the payments, voided payments and miscellaneous receipts of a range of deposit
// dates in cash, cheque and other columns, with totals per agency (or receipt item) within
// each deposit date, per deposit date, and for the report.
#include <string>

#include "common/Money.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

namespace {

// Cash, cheques and other tenders; the all column is always their sum.
struct Totals {
  // Amounts are whole numbers as returned by TenThousandths, and money::Format renders them, so
  // sums add exactly at every level.
  int64_t cash = 0, checks = 0, other = 0;
  // The combined column is worked out on request, so it can never disagree with the three tender
  // columns; only PrintTotals uses it, for the fifth element of a total line.
  int64_t all() const { return cash + checks + other; }
  // Add rolls one level into the next: each detail row into agency_, each agency into date_ at its
  // footer, and each date into report_ at its footer.
  void Add(const Totals& t) {
    cash += t.cash;
    checks += t.checks;
    other += t.other;
  }
};

class RptDeposit : public SummaryReport {
 public:
  RptDeposit() : SummaryReport("TW05", {"FromDate", "ThruDate"}) {
    moveTwice_ = true;  // the first band starts two header heights below the top margin
    AddTodayParm("FROMDATE", "Deposit Date(From)");
    AddTodayParm("THRUDATE", "Deposit Date(Thru)");
    // COMBINE defaults to true; it changes both the DepositDate column and the ORDER BY in Sql,
    // giving one date group for the whole range.
    parms_->AddParm("COMBINE", "Combine Dates", 11, 0, 0, Variant(true), true);
  }

 protected:
  std::string MakeTitle() override { return "Deposit Report"; }

  // The subtitle stays what Setup gave (the reports process gives none).
  bool ReadParms() override {
    from_ = DateParm("FROMDATE");
    thru_ = DateParm("THRUDATE");
    // The three values are read here and used later by Sql, so Sql has to run after ReadParms.
    combine_ = BoolParm("COMBINE");
    return true;
  }

  std::string Sql() override {
    const std::string range =
        "between" + SqlShortDate(Variant::Date(from_)) + "and" + SqlShortDate(Variant::Date(thru_));
    // Combined, every row carries the from date as one text: one date group for the range.
    const std::string depositDate =
        combine_ ? "'" + FormatShortDate(Variant::Date(from_)) + "' as DepositDate, " : "TransDate as DepositDate, ";
    // Tender types 1 to 9 go to Cash, 10 to 19 to Checks and 20 and up to Other; for example,
    // tendertype 12 puts -transamt/10000 in Checks. A tendertype of 0 or below lands in none of
    // the three. Every branch of the union repeats this text, so the columns line up.
    const std::string amounts =
        "case when tendertype > 0 and tendertype < 10 then transamt*(-.0001) else 0 end as Cash, "
        "case when tendertype >= 10 and tendertype <20 then transamt*(-.0001) else 0 end as Checks, "
        "case when tendertype >= 20 then transamt*(-.0001) else 0 end as Other, "
        "case when transtype = 14 then transamt*(-.0001) else 0 end as Voided, "
        "fname || ' ' || mname || ' ' || lname as Names, ";
    // The first branch holds payments and voided payments (transtype 12 and 14) joined to their
    // citation for the agency and the book/citation number.
    std::string sql = "select " + depositDate +
                      "(select ElementText from config where uniqueid = agencyid) as Agency, "
                      "cast(Book as varchar(12)) || '/' || cast(Citation as varchar(12)) as \"Citation#\", " +
                      amounts +
                      "CheckNum, lname, fname, book, citation, agencyid from Detail d, Citation c "
                      "where transtype in (12, 14) and transdate " + range + " and CitationUnique = c.UniqueID ";
    // The second branch holds miscellaneous receipts (transtype 15) that have no citation. Agency
    // carries the receipt item's description, and book, citation and agencyid are zero, so this
    // branch has the same columns in the same order as the first, as UNION ALL needs.
    sql += "union all select " + depositDate +
           "(select max(descr) from Config where ConfigID = 118 and ElementID = ItemCode) as Agency, "
           "'Misc' as \"Citation#\", " + amounts +
           "CheckNum, lname, fname, 0 as book, 0 as citation, 0 as agencyid from Detail d "
           "where transtype in (15) and transdate " + range + " and CitationUnique = 0 ";
    // When the dates are combined, DepositDate is the same text on every row, so it is left out of
    // the sort; nulls first puts rows with no agency ahead of the others.
    sql += std::string("order by ") + (combine_ ? "" : "DepositDate, ") +
           "Agency nulls first, book, citation, fname desc nulls last, lname desc nulls last";
    return sql;
  }

  void CreateGroups(RptEngine& e) override {
    // Level 2 is the outer group, on the deposit date, and level 1 is the inner group, on agency;
    // Section tells the two apart by these numbers.
    e.CreateGroup(2, true, {"DepositDate"});
    e.CreateGroup(1, false, {"Agency"});
  }

  void Initialize(RptEngine& e) override {
    // Only the report total is cleared here; the agency and date totals are cleared in their group
    // headers.
    report_ = Totals();
    const float width = e.PrintWidth();
    dateHeader_ = {RptEngine::MakeElement(0, 0, "", 0, psBold, "DepositDate"), RptEngine::MakeElement(7, 0, "")};
    agencyHeader_ = {RptEngine::MakeLine(0, 0, width, 0),
                     RptEngine::MakeElement(0, 0, "", 0, psBold, "Agency"),
                     RptEngine::MakeElement(0, 0.2f, GetVernacular(3), 0, psBold),
                     RptEngine::MakeElement(1.7f, 0.2f, "Cash", 1, psBold),
                     RptEngine::MakeElement(2.4f, 0.2f, "Checks", 1, psBold),
                     RptEngine::MakeElement(3.1f, 0.2f, "Other", 1, psBold),
                     RptEngine::MakeElement(3.9f, 0.2f, "Names", 0, psBold),
                     RptEngine::MakeElement(6.1f, 0.2f, "Check #s", 0, psBold),
                     RptEngine::MakeElement(7, 0.3f, "")};
    // Elements 1 to 3 take the cash, checks and other amounts, which Section formats itself, so
    // their positions must stay at those indexes.
    detail_ = {RptEngine::MakeElement(0, 0, "", 0, psCurrent, "Citation#", 0, 1.0f),
               RptEngine::MakeElement(1.7f, 0, "", 1, psNormal),
               RptEngine::MakeElement(2.4f, 0, "", 1, psNormal),
               RptEngine::MakeElement(3.1f, 0, "", 1, psNormal),
               RptEngine::MakeElement(3.4f, 0, "", 0, psNormal, "Names", 0, 2.9f),
               RptEngine::MakeElement(6.1f, 0, "", 0, psNormal, "CheckNum")};
    // Each total line is a label followed by cash, checks, other and the combined amount at x 5,
    // in the order PrintTotals fills them.
    const auto totalLine = [](float y, const std::string& source) {
      return PrintElementList{RptEngine::MakeElement(0, y, "", 0, psBold, source, 0, 1.4f),
                              RptEngine::MakeElement(1.7f, y, "", 1, psBold),
                              RptEngine::MakeElement(2.4f, y, "", 1, psBold),
                              RptEngine::MakeElement(3.1f, y, "", 1, psBold),
                              RptEngine::MakeElement(5, y, "", 1, psBold)};
    };
    agencyFooter_ = totalLine(0.1f, "Agency");
    dateFooter_ = totalLine(0.2f, "DepositDate");
    // The rule is put in front of the line, so the date footer's label sits at index 1; that is
    // why its PrintTotals call passes first = 1.
    dateFooter_.insert(dateFooter_.begin(), RptEngine::MakeLine(0, 0, width, 0));
    reportFooter_ = totalLine(0.1f, "");
    // The report total's label has no text source, and its width is cleared from the 1.4 that
    // totalLine gives.
    reportFooter_[0].PrintWidth = 0;
  }

  void Section(RptEngine& e, ePrintEvents id, int16_t level, float& height) override {
    switch (id) {
      case peGroupHeader:
        if (level == 2) {
          e.GetValues(dateHeader_);
          height = e.PrintElements(dateHeader_);
          // A new deposit date starts its totals from zero.
          date_ = Totals();
        } else {
          e.GetValues(agencyHeader_);
          height = e.PrintElements(agencyHeader_);
          // A new agency within a date starts its totals from zero.
          agency_ = Totals();
        }
        break;
      case peDetail: {
        e.GetValues(detail_);
        // Each row is read from the SQL columns, printed, and added only to agency_; the higher
        // levels get it through the footers.
        const Totals row{TenThousandths(e.GetValues("Cash")), TenThousandths(e.GetValues("Checks")),
                         TenThousandths(e.GetValues("Other"))};
        detail_[1].Value = Variant(money::Format(row.cash));
        detail_[2].Value = Variant(money::Format(row.checks));
        detail_[3].Value = Variant(money::Format(row.other));
        height = e.PrintElements(detail_);
        agency_.Add(row);
        break;
      }
      case peGroupFooter:
        if (level == 1) {
          height = PrintTotals(e, agencyFooter_, 0, e.GetValues("Agency").toText() + " Total", agency_);
          // date_ gets the agency's figures only when the agency footer prints, so a date's total
          // covers just the agencies whose footers printed before its own footer.
          date_.Add(agency_);
        } else {
          height = PrintTotals(e, dateFooter_, 1, e.GetValues("DepositDate").toText() + " Total", date_);
          report_.Add(date_);
        }
        break;
      case peReportFooter:
        height = PrintTotals(e, reportFooter_, 0, "Report Total", report_);
        break;
      default:
        break;
    }
  }

 private:
  // Fills five elements in a row starting at first, so line must have at least first + 5 elements.
  float PrintTotals(RptEngine& e, PrintElementList& line, size_t first, const std::string& label, const Totals& t) {
    line[first].Value = Variant(label);
    line[first + 1].Value = Variant(money::Format(t.cash));
    line[first + 2].Value = Variant(money::Format(t.checks));
    line[first + 3].Value = Variant(money::Format(t.other));
    line[first + 4].Value = Variant(money::Format(t.all()));
    return e.PrintElements(line);
  }

  double from_ = 0, thru_ = 0;
  bool combine_ = true;
  Totals agency_, date_, report_;
  PrintElementList dateHeader_, agencyHeader_, detail_, agencyFooter_, dateFooter_, reportFooter_;
};

}  // namespace

std::unique_ptr<IReport> MakeRptDeposit() { return std::make_unique<RptDeposit>(); }

}  // namespace tw::rpt
