// The enumerations shared by the desktop-side deliverables: configuration lists,
// the codes inside them and the codes stored in the tables. The values are stored
// in the database, so they never change.
#pragma once

#include <cstdint>

namespace tw {

/// Agency terms: the ElementID of configuration list 100 (eCfgVernacular).
/// There is no term 18.
enum eVernacular : int32_t {
  eVenCitation = 3,
  eVenOfficer = 4,
  eVenPlate = 5,
  eVenJurisdiction = 6,
  eVenEarlyFine = 7,
  eVenEstabFine = 8,
  eVenCourtFee = 9,
  eVenNoticeLetter = 10,
  eVenCourtConvict = 11,
  eVenState = 12,
  eVenAgency = 13,
  eVenOrdinance = 14,
  eVenDMV = 15,
  eVenCourt = 16,
  eVenAdminFee = 17,
  eVenPA = 19,
  eVenCheck = 20,
  eVenpostal = 21,
  eVenDocket = 22,
  eVenDismissed = 23,
  eVenReschedule = 24,
  eVenDefaulted = 25,
};

/// Configuration lists: the values of config.ConfigID.
enum eConfigID : int32_t {
  eCfgVernacular = 100,
  eCfgVoided = 102,
  eCfgDays = 103,
  eCfgTransType = 104,
  eCfgPaymentPhase = 105,
  eCfgAllocGroup = 106,
  eCfgTicketType = 107,
  eCfgRoadType = 108,
  ecfgFormat = 109,
  eCfgRace = 110,
  eCfgOperWeight = 111,
  eCfgOperHeight = 112,
  eCfgAccidentType = 113,
  eCfgPathTemplate = 114,
  eCfgBookType = 115,
  eCfgDocPath = 116,
  eCfgPlateType = 117,
  eCfgMiscItems = 118,
  eCfgPlateReason = 119,
  eCfgPlateCount = 120,
  eCFGDMVFormat = 121,
  eCfgDMVValue = 122,
  eCfgCitDefault = 123,
  eCfgCashDrawer = 124,
  eCfgCalenderCtrl = 500,
  eCfgAgency = 600,
  eCfgJurisdiction = 601,
  eCfgState = 602,
  eCfgVehClass = 700,
  eCfgVehColor = 701,
  eCfgVehMake = 702,
  eCfgVehBody = 703,
  eCfgCitFields = 704,
  eCfgPlateStatus = 800,
  eCfgCitationStatus = 801,
  eCfgOfficerResponse = 802,
  eCfgCitationVerbage = 850,
  eCfgTenderType = 900,
  eCfgLocation = 2000,
  eCfgZone = 3000,
};

/// Value kinds of a configuration element: the values of config.ElementType.
/// Char and Path keep their value in ElementText, Text in ElementMemo, Long in
/// ElementLong, Date in ElementDate, Money in ElementLong in ten-thousandths.
enum eConfigTypes : int32_t {
  eCfgTypeChar = 1,
  eCfgTypeText = 2,
  eCfgTypeLong = 3,
  eCfgTypeDate = 4,
  eCfgTypePath = 5,
  eCfgTypeMoney = 6,
};

/// Citation statuses: citation.Status and the ElementID of list 801.
/// There are no statuses 2, 6, 8 and 17; 24 has no element in list 801.
enum eTicketStatuses : int32_t {
  eTicketOutstanding = 1,
  eTicketDMVSubmitted = 3,
  eTicketDMVResponded = 4,
  eTicketDMVError = 5,
  eTicketNICLetter = 7,
  eTicketCourtConvictionRequested = 9,
  eTicketCourtDismissed = 10,
  eTicketCourtAppeal = 11,
  eTicketCourtConviction = 12,
  eTicketCourtAcquital = 13,
  eTicketPartiallyPaid = 14,
  eTicketFullyPaid = 15,
  eTicketVoid = 16,
  eTicketInDefault = 18,
  eTicketUncollectable = 19,
  eTicketTrialRequested = 20,
  eTicketExported = 21,
  eTicketCancelled = 22,
  eTicketFullyPaidCRC = 23,
  eTicketLiableByDefault = 24,
  eTicketEvidenceSubmitted = 25,
};

/// Day counts: the ElementID of list 103, whose value is a number of days.
enum eDays : int32_t {
  eDaysEarly = 1,
  eDaysNIC = 2,
  eDaysCRC = 3,
  eDaysArchive = 4,
  eDaysNICOverdue = 5,
  eDaysCRCOverDue = 6,
  eDaysReallyOverdue = 9,
  eDaysDue = 10,
  eDaysFutureTrial = 11,
  eDaysOwnershipData = 12,
  eDaysDelete = 13,
};

/// Two columns of process in one set: process numbers (process.Major, 1 to 11)
/// and actions (process.Minor: mark, export, import, reports 101 to 199).
/// The two groups share the values 1 and 2.
enum eProcess : int32_t {
  // Process numbers (process.Major).
  eProcDMVQuery = 1,
  eProcDMVResponse = 2,
  eProcLetter = 3,
  eProcCourtQuery = 4,
  eProcCourtResponse = 5,
  eProcPA = 6,
  eProcReports = 7,
  eProcArchive = 8,
  eProcBoot = 9,
  eProcSuspend = 10,
  eProcPurge = 11,
  // Actions (process.Minor).
  eProcMark = 0,
  eProcExport = 1,
  eProcImport = 2,
  eProcReport1 = 101,
  eProcReport2 = 102,
  eProcReport3 = 103,
  eProcReport4 = 104,
  eProcReport5 = 105,
  eProcReport6 = 106,
  eProcReport7 = 107,
  eProcReport8 = 108,
  eProcReport9 = 109,
  eProcReport10 = 110,
  eProcReport11 = 111,
  eProcReport12 = 112,
  eProcReport13 = 113,
  eProcReport14 = 114,
  eProcReport15 = 115,
  eProcReport16 = 116,
  eProcReport17 = 117,
  eProcReportN = 199,
};

/// Classification of a DMV response record: dmvresponse.ErrorCode.
enum eDMVErrorCode : int32_t {
  eDMVOK = 1,
  eDMVInvalid = 2,
  eDMVPlateMismatch = 3,
  eDMVNoTicket = 4,
  eDMVAlreadyPaid = 5,
  eDMVWrongStatus = 6,
  eDMVCantIdentify = 7,
};

/// Payment phases: Detail.PaymentPhase and the ElementID of list 105.
enum ePaymentPhase : int32_t {
  ePhaseEarly = 1,
  ePhaseNoContest = 2,
  ePhaseCourtGuilty = 3,
  ePhaseFeeOnly = 4,
  ePhaseDefault = 5,
  ePhaseCollection = 6,
  ePhaseMiscUnposted = 7,
  ePhaseMiscReceipt = 8,
};

/// Transaction types: Detail.TransType and the ElementID of list 104.
enum eTransType : int32_t {
  eTransFine = 1,
  eTransCourt = 2,
  eTransAdminFee = 3,
  eTransNSF = 4,
  eTransOverPay = 5,
  eTransAdjust = 11,
  eTransPayment = 12,
  eTransCollectionLoss = 13,
  eTransVoidedPayment = 14,
  eTransMiscReceipt = 15,
};

/// Allocation groups of the system's own transactions: the ElementID of list 106,
/// whose value is the group's code.
enum eAllocGroup : int32_t {
  eAllocAdminFee = 1,
  eAllocNSF = 2,
  eAllocCollectionLoss = 3,
  eAllocCreditCard = 4,
  eAllocCheck = 5,
  eAllocMoneyOrder = 6,
  eAllocCash = 7,
  eAllocTravelersCheck = 8,
  eAllocOverPayment = 9,
  eAllocMiscReceipt = 10,
};

/// Tender types: Detail.TenderType and the ElementID of list 900. The _Begin and
/// _End members bound the cash, cheque, credit-card and debit-card ranges; a
/// tender type belongs to the range between them.
enum eTenderType : int32_t {
  eTenderCash_Begin = 1,
  eTenderCash = 1,
  eTenderCash_End = 9,
  eTenderCheck_Begin = 10,
  eTenderCheck = 10,
  eTenderBankDraft = 11,
  eTenderPACheck = 12,
  eTenderTravelersCheck = 13,
  eTenderMoneyOrder = 14,
  eTenderCheck_End = 19,
  eTenderCC_Begin = 20,
  eTenderVisa = 20,
  eTenderMastercard = 21,
  eTenderDiscover = 22,
  eTenderAmex = 23,
  eTenderCC_End = 29,
  eTenderDebit_Begin = 30,
  eTenderDebit = 30,
  eTenderDebit_End = 39,
};

/// Ticket types: the ElementID of list 107 (book types of list 115 use the same numbers).
enum eTicketType : int32_t {
  eTicketTypeParking = 1,
  eTicketTypeMoving = 2,
  eTicketTypeCode = 3,
};

/// Path templates: the ElementID of list 114.
enum ePathTemplate : int32_t {
  ePathMTOExport = 1,
  ePathMTOImport = 2,
};

/// Display formats: the ElementID of list 109.
enum eFormat : int32_t {
  eFormatDate = 1,
  eFormatTime = 2,
  eFormatMoney = 3,
};

/// User levels: officer.UserLevel.
enum eUserLevel : int32_t {
  eUserHandheld = 0,
  eUserInquiry = 1,
  eUserCashier = 2,
  eUserUpdates = 3,
  eUserAdmin = 4,
};

/// Document templates: the ElementID of list 116.
enum eDocTypes : int32_t {
  eDocCitation = 1,
  eDocReceipt = 2,
  eDocViolationNotice = 3,
  eDocCourtRequest = 4,
  eDocMiscReceipt = 5,
  eDocDispDefault = 6,
  eDocDispNoShow = 7,
  eDocDispMailLiable = 8,
  eDocDispMailInnocent = 9,
  eDocDispReschedule = 10,
  eDocWorksheet = 11,
};

/// Plate types: the ElementID of list 117.
enum ePlateTypes : int32_t {
  ePlateApportioned = 1,
  ePlatePassengerCar = 2,
  ePlateBus = 3,
  ePlateCityOwned = 4,
  ePlateCommercial = 5,
  ePlateLawenforcement = 6,
  ePlateConsularCorps = 7,
  ePlateCountyOwned = 8,
  ePlateDealerMotorcycle = 9,
  ePlateDealerCarTruck = 10,
  ePlateDealerTrailer = 11,
  ePlateDealerUsedParts = 12,
  ePlateDentist = 13,
  ePlateDiplomatic = 14,
  ePlateDisabled = 15,
  ePlateDisabledVeteran = 16,
  ePlateDriveAway = 17,
  ePlateSchoolVehicle = 18,
  ePlateDuneBuggy = 19,
  ePlateDuplicate = 20,
  ePlateExemptVehicle = 21,
  ePlateFarmVehicle = 22,
  ePlateFireDepartment = 23,
  ePlateForeignGovernment = 24,
  ePlateHandicappedMunicipal = 25,
  ePlateHandicappedState = 26,
  ePlateStateLegislature = 27,
  ePlateInTransit = 28,
  ePlateInternationalPlate = 29,
  ePlateJudgeJustice = 30,
  ePlateUSLegislature = 31,
  ePlateLivery = 32,
  ePlateManufacturer = 33,
  ePlateMilitaryCanadian = 34,
  ePlateMilitaryUS = 35,
  ePlateMotorbike = 36,
  ePlateMotorcycle = 37,
  ePlateNationalGuard = 38,
  ePlateOmnibus = 39,
  ePlatePersonalized = 40,
  ePlatePharmacist = 41,
  ePlatePhysician = 42,
  ePlateProRateTrailer = 43,
  ePlateProRateTruck = 44,
  ePlateProRateTruckTractor = 45,
  ePlateReciprocal = 46,
  ePlateRepossessor = 47,
  ePlateSnowmobile = 48,
  ePlateStateOwned = 49,
  ePlateTaxi = 50,
  ePlateTemporary = 51,
  ePlateTowTruck = 52,
  ePlateUSGovernment = 53,
  ePlateVFW = 54,
  ePlateAntique = 55,
  ePlateAllOthers = 999,
};

/// Why a plate is listed: plate.ReasonID and the ElementID of list 119 (list 120
/// uses 2 and 3). Reason 4 has no element in list 119.
enum ePlateReasons : int32_t {
  ePRManual = 1,
  ePRBoot = 2,
  ePRSuspend = 3,
  ePRSuspendRescinded = 4,
};

/// DMV file formats: the value held by element 121 of list 121.
enum eDMVFormats : int32_t {
  eDMVFmtOnt1 = 1,
  eDMVFmtOnt2 = 2,
};

/// DMV values: the ElementID of list 122.
enum eDMVValues : int32_t {
  eDMVValAuth = 1,
  eDMVValPwd = 2,
};

/// Citation defaults: the ElementID of list 123.
enum eCitDftValues : int32_t {
  eCitDftStatus = 1,
};

/// Cash drawer settings: the ElementID of list 124.
enum eCashDrawerValues : int32_t {
  eCashDrawerDevice = 1,
  eCashDrawerOpenCommand = 2,
};

}  // namespace tw
