<?php
// The work one page may do: the dates it computes (each date of a repetition rule's periods, each further day
// an event is shown on). Once they are spent the page shows what it has and says that some were left out.

const VIEWER_PAGE_DATES = 400000;

// Takes $dates from what the page may still compute; false (and the page is marked cut) when they are not left.
function page_budget_take(int $dates): bool
{
    return page_budget_state($dates, false);
}

// Marks the page as having left something out (a rule stopped before its repetitions in the window).
function page_budget_leave_out(): void
{
    page_budget_state(0, true);
}

// Whether the page had to leave something out.
function page_budget_cut(): bool
{
    return !page_budget_state(0, false);
}

function page_budget_state(int $take, bool $leaveOut): bool
{
    static $left = VIEWER_PAGE_DATES;
    static $cut = false;
    $cut = $cut || $leaveOut;
    if ($take > 0) {
        if ($left < $take) {
            $left = 0;
            $cut = true;
            return false;
        }
        $left -= $take;
        return true;
    }
    return !$cut;
}
