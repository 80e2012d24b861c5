/**
 * @file
 * Named values of the one-character code members of the records (Direction,
 * OffsetFlag, OrderStatus, ...): the values the front and the simulator
 * ovix-frontsim use. The library never checks or changes a code: it carries
 * whatever character the application or the front put in the member, so a
 * front may use values beyond these.
 */
#ifndef OVIX_FTDC_USER_API_CODES_H
#define OVIX_FTDC_USER_API_CODES_H

/* Direction of an order, trade or quote-request (Direction, CombDirection,
   and Direction of a combination leg). */
const char OVIX_DIRECTION_BUY = '0';  /**< buy */
const char OVIX_DIRECTION_SELL = '1'; /**< sell */

/* Direction of a position (Direction of CFTDOvixRspInvestorPositionField). */
const char OVIX_POSITION_LONG = '0';  /**< long: bought */
const char OVIX_POSITION_SHORT = '1'; /**< short: sold */

/* OrderPriceType: how the price of an order is given. */
const char OVIX_PRICE_ANY = '1';   /**< market: at any price, LimitPrice unused */
const char OVIX_PRICE_LIMIT = '2'; /**< at LimitPrice or better */

/* OffsetFlag, BidOffsetFlag, AskOffsetFlag: opens or closes a position. */
const char OVIX_OFFSET_OPEN = '0';            /**< opens a position */
const char OVIX_OFFSET_CLOSE = '1';           /**< closes, yesterday's part first */
const char OVIX_OFFSET_CLOSE_TODAY = '3';     /**< closes today's part */
const char OVIX_OFFSET_CLOSE_YESTERDAY = '4'; /**< closes yesterday's part */

/* HedgeFlag, BidHedgeFlag, AskHedgeFlag: the purpose of a position. */
const char OVIX_HEDGE_SPECULATION = '1'; /**< speculation */
const char OVIX_HEDGE_HEDGE = '3';       /**< hedging */

/* TimeCondition: how long an order stays in the book. */
const char OVIX_TIME_IOC = '1'; /**< immediate or cancel: the rest is cancelled at once */
const char OVIX_TIME_GFD = '3'; /**< good for the day */

/* VolumeCondition: how much must trade. */
const char OVIX_VOLUME_ANY = '1'; /**< any volume */
const char OVIX_VOLUME_MIN = '2'; /**< at least MinVolume */
const char OVIX_VOLUME_ALL = '3'; /**< all of Volume or nothing */

/* OrderStatus of an order return. */
const char OVIX_ORDER_ALL_TRADED = '0';          /**< fully traded */
const char OVIX_ORDER_PART_TRADED_QUEUING = '1'; /**< partly traded, the rest in the book */
const char OVIX_ORDER_NO_TRADE_QUEUING = '3';    /**< in the book, nothing traded yet */
const char OVIX_ORDER_CANCELLED = '5';           /**< cancelled (VolumeTraded may be above 0) */

/* QuoteStatus of a quote return. */
const char OVIX_QUOTE_ACTIVE = '3';    /**< both sides in the book */
const char OVIX_QUOTE_CANCELLED = '5'; /**< cancelled */

/* ActionFlag of an order or quote action. */
const char OVIX_ACTION_DELETE = '0'; /**< cancel the order or quote */
const char OVIX_ACTION_MODIFY = '3'; /**< new LimitPrice (0: kept), VolumeChange added to the rest */

/* InstrumentStatus of an instrument or instrument-status record. */
const char OVIX_INSTRUMENT_HALTED = '1';  /**< trading halted: orders are refused */
const char OVIX_INSTRUMENT_TRADING = '2'; /**< continuous trading */

/* AmountDirection of a deposit or withdrawal result. */
const char OVIX_AMOUNT_DEPOSIT = '1';  /**< money paid in */
const char OVIX_AMOUNT_WITHDRAW = '2'; /**< money taken out */

/* ClientRight of a trading code. */
const char OVIX_CLIENT_RIGHT_TRADE = '1'; /**< may trade */

/* IsActive of a trading code or user (a character, not an int). */
const char OVIX_ACTIVE_YES = '1'; /**< active */

#endif
